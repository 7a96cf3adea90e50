// TBlobField: a value of any length, read and written whole through the
// dataset (GetBlobFieldData / SetBlobFieldData); an empty value is null.
// TMemoField (text) and TGraphicField (a picture) derive from it.
#pragma once

#include "framework/field.h"

namespace tessil {

class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* owner, TFieldType type = TFieldType::ftBlob)
      : TField(owner, type) {}

  int DataSize() const override { return 0; }
  bool IsBlob() const override { return true; }
  bool IsNull() const override { return GetAsBytes().empty(); }
  bool Accepts(TFieldType type) const override;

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
