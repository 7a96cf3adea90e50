// TDateTimeField: a point in time; the one class serves the three types of
// dates and times, whose native forms differ: DateTime milliseconds as a
// double, Date a day number, Time milliseconds of the day (both int32).
// AsDateTime is always milliseconds (a Date at midnight of its day). Texts
// are yyyy-mm-dd, hh:mm:ss.zzz and the two joined by a blank; other text
// raises EDatabaseError "Invalid value for field '%s': ...".
#pragma once

#include "framework/field.h"

namespace tessil {

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner, TFieldType type = TFieldType::ftDateTime)
      : TField(owner, type) {}

  int DataSize() const override;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  double GetAsDateTime() const override;
  void SetAsDateTimeValue(double value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
  TVariant GetAsVariant() const override { return GetAsDateTime(); }
  void SetAsVariantValue(const TVariant& value) override;

 private:
  uint8_t EngineType() const;
};

}  // namespace tessil
