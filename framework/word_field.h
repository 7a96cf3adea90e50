// TWordField: Word: 16-bit unsigned whole numbers.
#pragma once

#include "framework/integer_field.h"

namespace tessil {

class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* owner) : TIntegerField(owner, TFieldType::ftWord) {}
};

}  // namespace tessil
