// TIntegerField: whole numbers. The one class serves every integer width:
// Integer and AutoInc (32 bits), SmallInt (16), Word (16, unsigned) and
// LargeInt (64); the small classes of those types only choose the type.
// Setting a value outside the type's range raises EDatabaseError "Value out
// of range for field '%s': ...".
#pragma once

#include "framework/field.h"

namespace tessil {

class TIntegerField : public TField {
 public:
  explicit TIntegerField(TComponent* owner, TFieldType type = TFieldType::ftInteger)
      : TField(owner, type) {}

  int DataSize() const override;
  bool Accepts(TFieldType type) const override;
  int64_t MinValue() const;
  int64_t MaxValue() const;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override;
  double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
  void SetAsFloatValue(double value) override;
  bool GetAsBoolean() const override { return GetAsLargeInt() != 0; }
  void SetAsBooleanValue(bool value) override { SetAsLargeIntValue(value ? 1 : 0); }
  TVariant GetAsVariant() const override { return GetAsLargeInt(); }
  void SetAsVariantValue(const TVariant& value) override;
};

}  // namespace tessil
