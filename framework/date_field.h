// TDateField: a day, shown as yyyy-mm-dd.
#pragma once

#include "framework/date_time_field.h"

namespace tessil {

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner) : TDateTimeField(owner, TFieldType::ftDate) {}
};

}  // namespace tessil
