// How an engine field looks to the dataset framework: its field type and
// the size its field definition gives.
#pragma once

#include "engine/storage/field_definition.h"
#include "framework/db_types.h"

namespace tessil {

// The field type of an engine type code and sub-type; ftUnknown for a code
// the framework has no field for (0, 14, 16, 17 and unknown codes).
TFieldType FieldTypeOf(uint8_t data_type, uint8_t sub_type);
// The field definition's size: the length of a String, Bytes or VarBytes
// field, the scale of a BCD field, 0 otherwise.
int FieldSizeOf(const TFieldDefinition& field);

}  // namespace tessil
