/*
 * Maps engine type codes and sub-types to the dataset framework's field types and back, and gives
 * a field definition's framework size. FieldTypeOf reads table fields and also accepts extra memo
 * sub-types and an older Integer code. EngineTypeOf, used for parameters and function
 * declarations, produces only the main codes. So the two are not exact inverses: a formatted memo
 * reads as ftMemo, which maps back to the plain Memo sub-type.
 */
#include "components/field_type_mapping.h"

#include "consts/data_types.h"

namespace tessil {
namespace {

// These sub-type codes read as memos, like kSubTypeMemo, but EngineTypeOf never produces them.
constexpr uint8_t kSubTypeMemoAlt = 24;
constexpr uint8_t kSubTypeFormattedMemo = 33;
// A code older tables use for Integer fields.
constexpr uint8_t kTypeOlderInteger = 13;

// A sub-type changes only a plain string: with kSubTypeWideChar, ftString becomes ftWideString.
// Any other combination returns `plain` unchanged.
TFieldType StringType(uint8_t sub_type, TFieldType plain) {
  switch (sub_type) {
    case kSubTypeFixedChar:
      return plain == TFieldType::ftString ? TFieldType::ftFixedChar : plain;
    case kSubTypeWideChar:
      return plain == TFieldType::ftString ? TFieldType::ftWideString : plain;
    case kSubTypeGuid:
      return plain == TFieldType::ftString ? TFieldType::ftGuid : plain;
    default:
      return plain;
  }
}

// A BLOB sub-type that is not a memo or a graphic reads as a plain ftBlob.
TFieldType BlobType(uint8_t sub_type) {
  switch (sub_type) {
    case kSubTypeMemo:
    case kSubTypeMemoAlt:
    case kSubTypeFormattedMemo:
      return TFieldType::ftMemo;
    case kSubTypeGraphic:
      return TFieldType::ftGraphic;
    default:
      return TFieldType::ftBlob;
  }
}

}  // namespace

TFieldType FieldTypeOf(uint8_t data_type, uint8_t sub_type) {
  switch (data_type) {
    case kTypeString:
      return StringType(sub_type, TFieldType::ftString);
    case kTypeDate:
      return TFieldType::ftDate;
    case kTypeBlob:
      return BlobType(sub_type);
    case kTypeBoolean:
      return TFieldType::ftBoolean;
    case kTypeSmallInt:
      return TFieldType::ftSmallint;
    case kTypeInteger:
      // The AutoInc sub-type marks an auto-increment Integer, and the Currency sub-type marks a
      // money Float; any other sub-type gives the plain type.
      return sub_type == kSubTypeAutoInc ? TFieldType::ftAutoInc : TFieldType::ftInteger;
    case kTypeFloat:
      return sub_type == kSubTypeCurrency ? TFieldType::ftCurrency : TFieldType::ftFloat;
    case kTypeBcd:
      return TFieldType::ftBCD;
    case kTypeBytes:
      return TFieldType::ftBytes;
    case kTypeTime:
      return TFieldType::ftTime;
    case kTypeTimestamp:
      return TFieldType::ftDateTime;
    case kTypeWord:
      return TFieldType::ftWord;
    // The older Integer code reads as ftInteger, which EngineTypeOf maps back to kTypeInteger.
    case kTypeOlderInteger:
      return TFieldType::ftInteger;
    case kTypeVarBytes:
      return TFieldType::ftVarBytes;
    case kTypeLargeInt:
      return TFieldType::ftLargeint;
    default:
      return TFieldType::ftUnknown;
  }
}

std::optional<TEngineFieldType> EngineTypeOf(TFieldType type) {
  using enum TFieldType;
  switch (type) {
    case ftString:
      return TEngineFieldType{kTypeString};
    case ftFixedChar:
      return TEngineFieldType{kTypeString, kSubTypeFixedChar};
    case ftWideString:
      return TEngineFieldType{kTypeString, kSubTypeWideChar};
    case ftGuid:
      return TEngineFieldType{kTypeString, kSubTypeGuid};
    case ftSmallint:
      return TEngineFieldType{kTypeSmallInt};
    case ftInteger:
      return TEngineFieldType{kTypeInteger};
    case ftAutoInc:
      return TEngineFieldType{kTypeInteger, kSubTypeAutoInc};
    case ftWord:
      return TEngineFieldType{kTypeWord};
    case ftBoolean:
      return TEngineFieldType{kTypeBoolean};
    case ftFloat:
      return TEngineFieldType{kTypeFloat};
    case ftCurrency:
      return TEngineFieldType{kTypeFloat, kSubTypeCurrency};
    case ftBCD:
      return TEngineFieldType{kTypeBcd};
    case ftDate:
      return TEngineFieldType{kTypeDate};
    case ftTime:
      return TEngineFieldType{kTypeTime};
    case ftDateTime:
      return TEngineFieldType{kTypeTimestamp};
    case ftBytes:
      return TEngineFieldType{kTypeBytes};
    case ftVarBytes:
      return TEngineFieldType{kTypeVarBytes};
    case ftLargeint:
      return TEngineFieldType{kTypeLargeInt};
    case ftBlob:
      return TEngineFieldType{kTypeBlob};
    case ftMemo:
      return TEngineFieldType{kTypeBlob, kSubTypeMemo};
    case ftGraphic:
      return TEngineFieldType{kTypeBlob, kSubTypeGraphic};
    case ftUnknown:
      return std::nullopt;
  }
  // Reached for an enumerator value that the switch does not list.
  return std::nullopt;
}

// A String of 40 gives 40 and a BCD field gives its scale. An Integer, and every other type, gives
// 0.
int FieldSizeOf(const TFieldDefinition& field) {
  switch (field.data_type) {
    case kTypeString:
    case kTypeBytes:
    case kTypeVarBytes:
      return field.declared_size;
    case kTypeBcd:
      return field.declared_scale;
    default:
      return 0;
  }
}

}  // namespace tessil
