// TLargeintField: LargeInt: 64-bit signed whole numbers.
#pragma once

#include "framework/integer_field.h"

namespace tessil {

class TLargeintField : public TIntegerField {
 public:
  explicit TLargeintField(TComponent* owner) : TIntegerField(owner, TFieldType::ftLargeint) {}
};

}  // namespace tessil
