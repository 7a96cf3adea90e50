/*
 * Shows currency with two decimals; null gives empty text in both the display and the edit form.
 */
#include "framework/currency_field.h"

#include <cstdio>

namespace tessil {

std::string TCurrencyField::GetText(bool display) const {
  if (IsNull()) return {};
  if (!display) return GetAsString();
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", GetAsFloat());
  return text;
}

}  // namespace tessil
