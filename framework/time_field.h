// TTimeField: a time of day, shown as hh:mm:ss.zzz.
#pragma once

#include "framework/date_time_field.h"

namespace tessil {

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner) : TDateTimeField(owner, TFieldType::ftTime) {}
};

}  // namespace tessil
