/*
 * Converts a boolean field between text, integers and variants; every path ends in a 16-bit native
 * 0 or 1 through ReadNative and WriteNative.
 */
#include "framework/boolean_field.h"

#include "engine/core/names.h"

namespace tessil {

std::string TBooleanField::GetAsString() const {
  if (IsNull()) return {};
  return GetAsBoolean() ? "True" : "False";
}

void TBooleanField::SetAsStringValue(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  // Words are compared with SameName, so "yes" or "y" stores 1; the first match ends the setter.
  for (const char* yes : {"True", "T", "Yes", "Y", "1"}) {
    if (SameName(value, yes)) return SetAsBooleanValue(true);
  }
  for (const char* no : {"False", "F", "No", "N", "0"}) {
    if (SameName(value, no)) return SetAsBooleanValue(false);
  }
  InvalidValue(value);
}

bool TBooleanField::GetAsBoolean() const {
  uint16_t value = 0;
  // A null field reads as false because ReadNative fails; any nonzero stored word counts as true.
  return ReadNative(value) && value != 0;
}

void TBooleanField::SetAsBooleanValue(bool value) {
  WriteNative(static_cast<uint16_t>(value ? 1 : 0));
}

void TBooleanField::SetAsVariantValue(const TVariant& value) {
  // String variants go through the word parser, so "No" stores false; other kinds use the
  // variant's own boolean conversion.
  if (value.Kind() == TVariant::TKind::kString) {
    SetAsStringValue(value.AsString());
  } else {
    SetAsBooleanValue(value.AsBoolean());
  }
}

}  // namespace tessil
