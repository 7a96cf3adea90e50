// TBlobField: a value of any length, read and written whole through the
// dataset (GetBlobFieldData / SetBlobFieldData); an empty value is null.
// Its texts and variants are the bytes' as for TBytesField; TMemoField
// (text) and TGraphicField (a picture) derive from it.
#pragma once

#include "framework/bytes_field.h"

namespace tessil {

class TBlobField : public TBytesField {
 public:
  explicit TBlobField(TComponent* owner, TFieldType type = TFieldType::ftBlob)
      : TBytesField(owner, 0, type) {}

  int DataSize() const override { return 0; }
  bool IsBlob() const override { return true; }
  bool IsNull() const override { return GetAsBytes().empty(); }
  bool Accepts(TFieldType type) const override;

 protected:
  std::vector<uint8_t> GetAsBytes() const override;
  void SetAsBytesValue(const std::vector<uint8_t>& value) override;
  std::string GetText(bool display) const override;
};

}  // namespace tessil
