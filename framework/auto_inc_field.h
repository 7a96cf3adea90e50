// TAutoIncField: AutoInc: 32-bit whole numbers the source gives out itself.
#pragma once

#include "framework/integer_field.h"

namespace tessil {

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner) : TIntegerField(owner, TFieldType::ftAutoInc) {}
};

}  // namespace tessil
