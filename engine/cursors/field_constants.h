// The default, minimum and maximum texts of a table's fields, checked when
// a table is created or restructured: each must read as a value of its
// field's type, as inserting a record will read it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/storage/field_definition.h"

namespace tessil {

// Raises 10006 (TESSIL_INVALIDVCHKSTRUCT) naming the first field and
// `table_name` whose default, minimum or maximum text is not a constant of
// the field's type (any text on a Bytes, VarBytes or BLOB field, which have
// no text form). Requires `fields` laid out in records of `record_size`
// bytes (ValidateTableDefinition).
void CheckFieldConstants(const std::vector<TFieldDefinition>& fields, uint32_t record_size,
                         uint32_t locale, std::string_view table_name);

}  // namespace tessil
