// TBCDField: exact decimal numbers in the 34-byte BCD form; Size is the
// number of decimal places. Text that is not a decimal number raises
// EDatabaseError "Invalid value for field '%s': ...".
#pragma once

#include "framework/field.h"

namespace tessil {

class TBCDField : public TField {
 public:
  static constexpr int kDefaultScale = 4;
  explicit TBCDField(TComponent* owner, int scale = kDefaultScale)
      : TField(owner, TFieldType::ftBCD, scale) {}

  int DataSize() const override;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  int64_t GetAsLargeInt() const override { return TVariant(GetAsFloat()).AsInteger(); }
  void SetAsLargeIntValue(int64_t value) override { SetAsStringValue(std::to_string(value)); }
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  TVariant GetAsVariant() const override { return GetAsString(); }
  void SetAsVariantValue(const TVariant& value) override { SetAsStringValue(value.AsString()); }
};

}  // namespace tessil
