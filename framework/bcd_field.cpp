/*
 * Stores exact decimals as BCD bytes, with text as the common form: the integer and float
 * accessors go through the string conversions. A float is printed with Size() decimal places and
 * then parsed, and empty text clears the field.
 */
#include "framework/bcd_field.h"

#include <cstdio>

#include "engine/core/bcd.h"

namespace tessil {

int TBCDField::DataSize() const {
  return static_cast<int>(kBcdSize);
}

std::string TBCDField::GetAsString() const {
  TBcdBytes bcd{};
  return GetData(bcd.data()) ? BcdToText(bcd.data()) : std::string();
}

void TBCDField::SetAsStringValue(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  const std::optional<TBcdBytes> bcd = BcdFromText(value);
  if (!bcd) InvalidValue(value);
  SetData(bcd->data());
}

double TBCDField::GetAsFloat() const {
  const std::string text = GetAsString();
  return text.empty() ? 0 : TVariant(text).AsFloat();
}

void TBCDField::SetAsFloatValue(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", Size(), value);
  SetAsStringValue(text);
}

}  // namespace tessil
