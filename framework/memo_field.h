// TMemoField: a BLOB holding text, which is also its display text.
#pragma once

#include "framework/blob_field.h"

namespace tessil {

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner) : TBlobField(owner, TFieldType::ftMemo) {}

 protected:
  std::string GetText(bool) const override { return GetAsString(); }
  TVariant GetAsVariant() const override { return GetAsString(); }
  void SetAsVariantValue(const TVariant& value) override { SetAsStringValue(value.AsString()); }
};

}  // namespace tessil
