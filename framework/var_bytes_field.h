// TVarBytesField: up to Size bytes, natively a 16-bit length and the bytes.
#pragma once

#include "framework/bytes_field.h"

namespace tessil {

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(TComponent* owner, int size = 16)
      : TBytesField(owner, size, TFieldType::ftVarBytes) {}

  int DataSize() const override { return Size() + 2; }
};

}  // namespace tessil
