// Which changes of a field or an index definition make the stored records
// or keys invalid. Names and descriptions never do.
#pragma once

#include <vector>

#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace tessil {

// True when records stored under `old_field` do not hold values of
// `new_field`, or would not pass its rules: another field number, type,
// stored size or scale, required flag, character case or compression; a
// field becoming AutoInc; another default, minimum or maximum (letter case
// aside).
bool FieldDefinitionChanged(const TFieldDefinition& old_field, const TFieldDefinition& new_field);

// True when keys built under `old_index` (over `old_fields`) differ from
// those of `new_index` (over `new_fields`): another key size, field count,
// case-insensitivity, uniqueness or compression, another field or
// direction at some position, or a key field whose definition changed.
// Raises 9985 (TESSIL_OUTOFRANGE) for a new key field that is neither a
// field of `new_fields` nor a pseudo field.
bool IndexDefinitionChanged(const TIndexDefinition& old_index, const TIndexDefinition& new_index,
                            const std::vector<TFieldDefinition>& old_fields,
                            const std::vector<TFieldDefinition>& new_fields);

}  // namespace tessil
