// TGraphicField: a BLOB holding a picture.
#pragma once

#include "framework/blob_field.h"

namespace tessil {

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* owner) : TBlobField(owner, TFieldType::ftGraphic) {}

 protected:
  std::string GetText(bool display) const override {
    return display ? (IsNull() ? "(graphic)" : "(GRAPHIC)") : GetAsString();
  }
};

}  // namespace tessil
