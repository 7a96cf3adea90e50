/*
 * Converts between the double native value and text, integers and variants. Strings are parsed
 * through TVariant, and an empty text clears the field.
 */
#include "framework/float_field.h"

#include <cmath>

#include "engine/core/engine_error.h"

namespace tessil {

std::string TFloatField::GetAsString() const {
  return IsNull() ? std::string() : TVariant(GetAsFloat()).AsString();
}

void TFloatField::SetAsStringValue(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  double number = 0;
  try {
    number = TVariant(value).AsFloat();
  } catch (const EDatabaseError&) {
    // A parse failure is raised again as "Invalid value for field '...': 'text'", quoting the
    // input.
    InvalidValue(value);
  }
  SetAsFloatValue(number);
}

int64_t TFloatField::GetAsLargeInt() const {
  const double value = GetAsFloat();
  // NaN, infinities and magnitudes above 9.2e18 raise an error here, which keeps llround within
  // the int64 range.
  if (!std::isfinite(value) || std::fabs(value) > 9.2e18) InvalidValue(GetAsString());
  return std::llround(value);
}

double TFloatField::GetAsFloat() const {
  double value = 0;
  // A null value reads as 0. Callers that need to tell null from zero must check IsNull.
  return ReadNative(value) ? value : 0;
}

void TFloatField::SetAsVariantValue(const TVariant& value) {
  if (value.Kind() == TVariant::TKind::kString) {
    SetAsStringValue(value.AsString());
  } else {
    SetAsFloatValue(value.AsFloat());
  }
}

}  // namespace tessil
