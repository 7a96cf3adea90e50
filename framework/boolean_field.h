// TBooleanField: true or false (a 16-bit 0 or 1 natively), shown as "True"
// and "False". Text takes True/False, T/F, Yes/No, Y/N and 1/0 in any
// letter case; other text raises EDatabaseError "Invalid value for field".
#pragma once

#include "framework/field.h"

namespace tessil {

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner) : TField(owner, TFieldType::ftBoolean) {}

  int DataSize() const override { return sizeof(uint16_t); }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  int64_t GetAsLargeInt() const override { return GetAsBoolean() ? 1 : 0; }
  void SetAsLargeIntValue(int64_t value) override { SetAsBooleanValue(value != 0); }
  TVariant GetAsVariant() const override { return GetAsBoolean(); }
  void SetAsVariantValue(const TVariant& value) override;
};

}  // namespace tessil
