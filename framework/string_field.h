// TStringField: text of at most Size characters (bytes), stored natively
// with a terminating zero. Longer text is cut to Size.
#pragma once

#include "framework/field.h"

namespace tessil {

class TStringField : public TField {
 public:
  static constexpr int kDefaultSize = 20;
  explicit TStringField(TComponent* owner, int size = kDefaultSize)
      : TField(owner, TFieldType::ftString, size) {}

  int DataSize() const override { return Size() + 1; }
  bool Accepts(TFieldType type) const override;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t value) override { SetAsStringValue(std::to_string(value)); }
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override { SetAsStringValue(TVariant(value).AsString()); }
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override { SetAsStringValue(value ? "T" : "F"); }
  TVariant GetAsVariant() const override { return GetAsString(); }
  void SetAsVariantValue(const TVariant& value) override { SetAsStringValue(value.AsString()); }
};

}  // namespace tessil
