/*
 * Stores a parameter's value and binds it; the type comes from the value only while none is set
 * yet.
 */
#include "framework/param.h"

namespace tessil {
namespace {

// Null, unassigned and array values map to ftUnknown, so they leave the type undecided.
TFieldType TypeOfKind(TVariant::TKind kind) {
  switch (kind) {
    case TVariant::TKind::kBoolean:
      return TFieldType::ftBoolean;
    case TVariant::TKind::kInteger:
      return TFieldType::ftInteger;
    case TVariant::TKind::kFloat:
      return TFieldType::ftFloat;
    case TVariant::TKind::kString:
      return TFieldType::ftString;
    case TVariant::TKind::kBytes:
      return TFieldType::ftBlob;
    default:
      return TFieldType::ftUnknown;
  }
}

}  // namespace

void TParam::SetValue(const TVariant& value) {
  // A typed parameter keeps its type: an ftInteger parameter given "12" stays ftInteger.
  if (data_type_ == TFieldType::ftUnknown) data_type_ = TypeOfKind(value.Kind());
  value_ = value;
  bound_ = true;
}

void TParam::SetTyped(const TVariant& value, TFieldType type) {
  data_type_ = type;
  value_ = value;
  bound_ = true;
}

}  // namespace tessil
