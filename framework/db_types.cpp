/*
 * Maps each field type to the name that error messages use, such as the "expecting: ... actual:
 * ..." part of a binding type mismatch.
 */
#include "framework/db_types.h"

namespace tessil {

const char* FieldTypeName(TFieldType type) {
  // The switch has no default. ftUnknown, and any value that matches none of the listed
  // enumerators, falls through to the "Unknown" at the end.
  switch (type) {
    case TFieldType::ftString:
      return "String";
    case TFieldType::ftSmallint:
      return "SmallInt";
    case TFieldType::ftInteger:
      return "Integer";
    case TFieldType::ftWord:
      return "Word";
    case TFieldType::ftBoolean:
      return "Boolean";
    case TFieldType::ftFloat:
      return "Float";
    case TFieldType::ftCurrency:
      return "Currency";
    // Some names are spelled differently from their enumerators ("SmallInt", "LargeInt", "BLOB"),
    // so messages cannot be built by trimming the "ft" prefix.
    case TFieldType::ftBCD:
      return "BCD";
    case TFieldType::ftDate:
      return "Date";
    case TFieldType::ftTime:
      return "Time";
    case TFieldType::ftDateTime:
      return "DateTime";
    case TFieldType::ftBytes:
      return "Bytes";
    case TFieldType::ftVarBytes:
      return "VarBytes";
    case TFieldType::ftAutoInc:
      return "AutoInc";
    case TFieldType::ftBlob:
      return "BLOB";
    case TFieldType::ftMemo:
      return "Memo";
    case TFieldType::ftGraphic:
      return "Graphic";
    case TFieldType::ftFixedChar:
      return "FixedChar";
    case TFieldType::ftWideString:
      return "WideString";
    case TFieldType::ftLargeint:
      return "LargeInt";
    case TFieldType::ftGuid:
      return "Guid";
    case TFieldType::ftUnknown:
      break;
  }
  return "Unknown";
}

}  // namespace tessil
