// Storing evaluated values into a row of a result table: each value goes
// into its field in the field's own format (text through the field's rules,
// BLOB contents through the cursor's BLOB access, other values converted to
// the field's type when they differ).
#pragma once

#include <cstdint>

#include "engine/cursors/data_cursor.h"
#include "expr/exp_token.h"

namespace tessil {

// Puts `value` into field `position` (1-based) of `record`, a record buffer
// of `cursor`'s table. A BLOB value is opened in `cursor` for `record` and
// written when the record is inserted.
void StoreResultValue(TDataCursor& cursor, uint32_t position, uint8_t* record,
                      const TExpToken& value);

// Puts `value` into `field` (not a BLOB field) of `record`, converted to
// the field's type; a value without a form in that type makes it NULL, and
// the answer is false.
bool StoreFieldValue(const TFieldDefinition& field, uint8_t* record, const TExpToken& value,
                     uint32_t locale);

}  // namespace tessil
