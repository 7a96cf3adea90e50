// TBytesField: a fixed number (Size) of bytes. TVarBytesField derives from
// it: up to Size bytes with a 16-bit length in front natively. AsString
// gives the bytes as they are; DisplayText shows them in hexadecimal.
#pragma once

#include "framework/field.h"

namespace tessil {

class TBytesField : public TField {
 public:
  explicit TBytesField(TComponent* owner, int size = 16, TFieldType type = TFieldType::ftBytes)
      : TField(owner, type, size) {}

  int DataSize() const override { return Size(); }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  std::vector<uint8_t> GetAsBytes() const override;
  void SetAsBytesValue(const std::vector<uint8_t>& value) override;
  TVariant GetAsVariant() const override { return GetAsBytes(); }
  void SetAsVariantValue(const TVariant& value) override { SetAsBytesValue(value.AsBytes()); }
  std::string GetText(bool display) const override;
};

}  // namespace tessil
