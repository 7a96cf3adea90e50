// TSmallintField: SmallInt: 16-bit signed whole numbers.
#pragma once

#include "framework/integer_field.h"

namespace tessil {

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner) : TIntegerField(owner, TFieldType::ftSmallint) {}
};

}  // namespace tessil
