/*
 * Holds date, time and timestamp values in native form: a Date as a 32-bit day number, a Time as
 * 32-bit milliseconds and a DateTime as a double. Every read goes through GetAsDateTime, which
 * turns each kind into milliseconds. Every write ends in SetAsDateTimeValue, which converts back;
 * the string and variant setters feed it. Text is formatted per kind and parsed by the engine
 * type's parser.
 */
#include "framework/date_time_field.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "consts/data_types.h"
#include "engine/core/date_time.h"
#include "expr/text_forms.h"

namespace tessil {

int TDateTimeField::DataSize() const {
  return DataType() == TFieldType::ftDateTime ? sizeof(double) : sizeof(int32_t);
}

uint8_t TDateTimeField::EngineType() const {
  switch (DataType()) {
    case TFieldType::ftDate:
      return kTypeDate;
    case TFieldType::ftTime:
      return kTypeTime;
    default:
      return kTypeTimestamp;
  }
}

std::string TDateTimeField::GetAsString() const {
  if (IsNull()) return {};
  const double value = GetAsDateTime();
  switch (DataType()) {
    case TFieldType::ftDate:
      // floor puts times before day 0 on the previous day, so -1 ms gives day -1.
      return FormatDate(static_cast<int32_t>(std::floor(value / kMillisecondsPerDay)));
    case TFieldType::ftTime:
      return FormatTime(static_cast<int32_t>(value));
    default:
      // When no formatted text is available, the plain number's text is used.
      return FormatTimestamp(value).value_or(TVariant(value).AsString());
  }
}

void TDateTimeField::SetAsStringValue(const std::string& value) {
  if (value.empty()) {
    Clear();
    return;
  }
  const std::optional<double> parsed = DateTimeValueOf(EngineType(), value);
  if (!parsed) InvalidValue(value);
  // A Date's text reads as a day number; every other as milliseconds.
  SetAsDateTimeValue(DataType() == TFieldType::ftDate ? *parsed * kMillisecondsPerDay : *parsed);
}

double TDateTimeField::GetAsDateTime() const {
  if (DataType() == TFieldType::ftDateTime) {
    double value = 0;
    // A value that cannot be read, such as null, gives 0.
    return ReadNative(value) ? value : 0;
  }
  int32_t value = 0;
  if (!ReadNative(value)) return 0;
  return DataType() == TFieldType::ftDate ? double(value) * kMillisecondsPerDay : value;
}

void TDateTimeField::SetAsDateTimeValue(double value) {
  // NaN and infinities go to InvalidValue.
  if (!std::isfinite(value)) InvalidValue(TVariant(value).AsString());
  switch (DataType()) {
    case TFieldType::ftDate: {
      const double days = std::floor(value / kMillisecondsPerDay);
      // The stored day number is 32 bits; a date beyond it is no date.
      if (days < std::numeric_limits<int32_t>::min() ||
          days > std::numeric_limits<int32_t>::max()) {
        InvalidValue(TVariant(value).AsString());
      }
      WriteNative(static_cast<int32_t>(days));
      break;
    }
    case TFieldType::ftTime:
      // Only the time of day is kept: 90,000,000 ms stores 3,600,000.
      WriteNative(static_cast<int32_t>(std::fmod(value, double(kMillisecondsPerDay))));
      break;
    default:
      WriteNative(value);
      break;
  }
}

void TDateTimeField::SetAsVariantValue(const TVariant& value) {
  if (value.Kind() == TVariant::TKind::kString) {
    SetAsStringValue(value.AsString());
  } else {
    // Non-string values are taken as float milliseconds.
    SetAsDateTimeValue(value.AsFloat());
  }
}

}  // namespace tessil
