// TFloatField: floating-point numbers (a double natively).
#pragma once

#include "framework/field.h"

namespace tessil {

class TFloatField : public TField {
 public:
  // The type defaults to ftFloat. Whatever type is passed, DataSize stays the size of a double.
  explicit TFloatField(TComponent* owner, TFieldType type = TFieldType::ftFloat)
      : TField(owner, type) {}

  int DataSize() const override { return sizeof(double); }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  int64_t GetAsLargeInt() const override;
  // Integers are widened to double. Above 2^53 the nearest double is stored, so 9007199254740993
  // is stored as 9007199254740992.
  void SetAsLargeIntValue(int64_t value) override { SetAsFloatValue(static_cast<double>(value)); }
  double GetAsFloat() const override;
  // The value is written straight to the dataset, with no range check beyond what a double can
  // hold.
  void SetAsFloatValue(double value) override { WriteNative(value); }
  TVariant GetAsVariant() const override { return GetAsFloat(); }
  void SetAsVariantValue(const TVariant& value) override;
};

}  // namespace tessil
