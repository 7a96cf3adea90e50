// How an engine field looks to the dataset framework: its field type and
// the size its field definition gives.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/storage/field_definition.h"
#include "framework/db_types.h"

namespace tessil {

// The field type of an engine type code and sub-type; ftUnknown for a code
// the framework has no field for (0, 14, 16, 17 and unknown codes).
TFieldType FieldTypeOf(uint8_t data_type, uint8_t sub_type);
// An engine type code and sub-type.
struct TEngineFieldType {
  uint8_t data_type = 0;
  uint8_t sub_type = 0;
};
// The engine type that values of field type `type` travel as (statement
// parameters, custom function declarations); none for ftUnknown.
std::optional<TEngineFieldType> EngineTypeOf(TFieldType type);

// The field definition's size: the length of a String, Bytes or VarBytes
// field, the scale of a BCD field, 0 otherwise.
int FieldSizeOf(const TFieldDefinition& field);

}  // namespace tessil
