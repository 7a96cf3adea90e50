// TCurrencyField: money amounts, held as floating point and shown with two
// decimal places.
#pragma once

#include "framework/float_field.h"

namespace tessil {

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner) : TFloatField(owner, TFieldType::ftCurrency) {}

 protected:
  std::string GetText(bool display) const override;
};

}  // namespace tessil
