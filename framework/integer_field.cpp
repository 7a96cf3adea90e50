/*
 * Handles every integer width in one class, choosing by DataType: 2 bytes for SmallInt and Word, 8
 * for LargeInt, and 4 for the rest. Reads copy the native bytes into an 8-byte buffer and widen
 * them to int64. Writes check the value against the type's bounds, narrow it into that buffer and
 * pass it to SetData. Text, floats and variants all end in SetAsLargeIntValue, so the range rule
 * applies to every write.
 */
#include "framework/integer_field.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/engine_error.h"
#include "framework/framework_messages.h"

namespace tessil {

int TIntegerField::DataSize() const {
  switch (DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
      return 2;
    case TFieldType::ftLargeint:
      return 8;
    default:
      return 4;
  }
}

bool TIntegerField::Accepts(TFieldType type) const {
  // An auto-increment column reads as any 32-bit integer field.
  if (DataType() == TFieldType::ftInteger && type == TFieldType::ftAutoInc) return true;
  return TField::Accepts(type);
}

int64_t TIntegerField::MinValue() const {
  switch (DataType()) {
    case TFieldType::ftSmallint:
      return std::numeric_limits<int16_t>::min();
    case TFieldType::ftWord:
      return 0;
    case TFieldType::ftLargeint:
      return std::numeric_limits<int64_t>::min();
    default:
      return std::numeric_limits<int32_t>::min();
  }
}

int64_t TIntegerField::MaxValue() const {
  switch (DataType()) {
    case TFieldType::ftSmallint:
      return std::numeric_limits<int16_t>::max();
    case TFieldType::ftWord:
      return std::numeric_limits<uint16_t>::max();
    case TFieldType::ftLargeint:
      return std::numeric_limits<int64_t>::max();
    default:
      return std::numeric_limits<int32_t>::max();
  }
}

std::string TIntegerField::GetAsString() const {
  return IsNull() ? std::string() : std::to_string(GetAsLargeInt());
}

void TIntegerField::SetAsStringValue(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  int64_t number = 0;
  try {
    // A failed conversion is raised again as the invalid-value error quoting the text, not as the
    // variant's own message.
    number = TVariant(value).AsInteger();
  } catch (const EDatabaseError&) {
    InvalidValue(value);
  }
  SetAsLargeIntValue(number);
}

int64_t TIntegerField::GetAsLargeInt() const {
  // The buffer is 8 bytes so it fits the widest type. memcpy then reads the width the type needs
  // without depending on alignment.
  uint8_t native[8] = {};
  // A null value reads as 0.
  if (!GetData(native)) return 0;
  switch (DataType()) {
    case TFieldType::ftSmallint: {
      int16_t value;
      std::memcpy(&value, native, sizeof value);
      return value;
    }
    case TFieldType::ftWord: {
      uint16_t value;
      std::memcpy(&value, native, sizeof value);
      return value;
    }
    case TFieldType::ftLargeint: {
      int64_t value;
      std::memcpy(&value, native, sizeof value);
      return value;
    }
    default: {
      int32_t value;
      std::memcpy(&value, native, sizeof value);
      return value;
    }
  }
}

void TIntegerField::SetAsLargeIntValue(int64_t value) {
  // For example, a Word field given 70000 raises "Value out of range for field '...': 70000".
  if (value < MinValue() || value > MaxValue()) {
    throw EDatabaseError(DatabaseError(kFieldOutOfRange, FieldName()).Message() +
                         std::to_string(value));
  }
  uint8_t native[8] = {};
  // All three narrowings are computed in advance. After the range check, the one the switch
  // selects always holds the exact value.
  const auto small = static_cast<int16_t>(value);
  const auto word = static_cast<uint16_t>(value);
  const auto integer = static_cast<int32_t>(value);
  switch (DataType()) {
    case TFieldType::ftSmallint:
      std::memcpy(native, &small, sizeof small);
      break;
    case TFieldType::ftWord:
      std::memcpy(native, &word, sizeof word);
      break;
    case TFieldType::ftLargeint:
      std::memcpy(native, &value, sizeof value);
      break;
    default:
      std::memcpy(native, &integer, sizeof integer);
      break;
  }
  SetData(native);
}

void TIntegerField::SetAsFloatValue(double value) {
  // The 9.2e18 bound keeps llround within int64. Rounding goes away from zero, so 2.5 becomes 3,
  // and the result is then range-checked for the actual type.
  if (!std::isfinite(value) || value < -9.2e18 || value > 9.2e18) {
    InvalidValue(TVariant(value).AsString());
  }
  SetAsLargeIntValue(std::llround(value));
}

void TIntegerField::SetAsVariantValue(const TVariant& value) {
  // Strings go through SetAsStringValue, so an empty string clears the field rather than failing
  // to convert.
  if (value.Kind() == TVariant::TKind::kString) {
    SetAsStringValue(value.AsString());
  } else {
    SetAsLargeIntValue(value.AsInteger());
  }
}

}  // namespace tessil
