/*
 * Converts the native text buffer to and from strings, numbers and Booleans.
 */
#include "framework/string_field.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/engine_error.h"

namespace tessil {

bool TStringField::Accepts(TFieldType type) const {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString || type == TFieldType::ftGuid;
}

std::string TStringField::GetAsString() const {
  // A field of Size 20 reads 21 bytes; the text ends at its first zero byte, and no data gives
  // empty text.
  std::string text(static_cast<size_t>(DataSize()), '\0');
  if (!GetData(text.data())) return {};
  text.resize(strnlen(text.data(), text.size()));
  return text;
}

void TStringField::SetAsStringValue(const std::string& value) {
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  // Copies at most Size bytes onto a zeroed buffer, which keeps the last byte zero: with Size 3,
  // "hello" is stored as "hel".
  std::copy_n(value.begin(), std::min(value.size(), static_cast<size_t>(Size())), buffer.begin());
  SetData(buffer.data());
}

int64_t TStringField::GetAsLargeInt() const {
  const std::string text = GetAsString();
  try {
    // The whole text must parse, so " 12" and "12a" fail.
    return TVariant(text).AsInteger();
  } catch (const EDatabaseError&) {
    InvalidValue(text);
  }
}

double TStringField::GetAsFloat() const {
  const std::string text = GetAsString();
  try {
    return TVariant(text).AsFloat();
  } catch (const EDatabaseError&) {
    InvalidValue(text);
  }
}

bool TStringField::GetAsBoolean() const {
  const std::string text = GetAsString();
  if (text.empty()) return false;
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  // Only the first letter counts, letter case aside: "yes" and "t" are true, "no" and "1" are
  // false.
  return first == 'T' || first == 'Y';
}

}  // namespace tessil
