// The canonical text forms of dates, times, timestamps, Booleans and numbers:
// what CAST and the value conversion write and read whatever the locale.
//
//   Date       yyyy-mm-dd (the year has at least four digits)
//   Time       hh:mm, then :ss when seconds or milliseconds are not zero, then
//              .zzz (three digits) when milliseconds are not zero; the
//              12-hour form has the hour 1-12 and " AM" or " PM"
//   Timestamp  date, one blank, time
//   Boolean    True, False
//   numbers    "." as decimal separator
//
// Readers raise EConvertError with the message the value's kind calls for
// ("'x' is not a valid date" ...).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/date_time.h"

namespace tessil {

// A text that is no value of the wanted kind.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The days a Date may hold: 0001-01-01 (day 1) to 9999-12-31.
inline constexpr int32_t kMinDay = 1;
inline constexpr int32_t kMaxDay = 3'652'059;
// A Time lies within one day; a Timestamp from day 0 (where a Time stands
// when it becomes a Timestamp) to the end of the last day.
inline constexpr double kTimestampLimit = (kMaxDay + 1.0) * kMillisecondsPerDay;

inline bool IsValidDay(int64_t day) {
  return day >= kMinDay && day <= kMaxDay;
}
inline bool IsValidTimeOfDay(int64_t milliseconds) {
  return milliseconds >= 0 && milliseconds < kMillisecondsPerDay;
}
inline bool IsValidTimestamp(double milliseconds) {
  return milliseconds >= 0 && milliseconds < kTimestampLimit;
}

std::string DateToText(int32_t day);
std::string TimeToText(int32_t milliseconds, bool twelve_hour = false);
// Requires IsValidTimestamp.
std::string TimestampToText(double milliseconds, bool twelve_hour = false);

// "yyyy-mm-dd": split at the first two "-", each part a decimal number.
int32_t TextToDate(std::string_view text);
// "hh:mm[:ss[.zzz]]", the fraction read as a decimal fraction of a second;
// "AM" or "PM" anywhere (any case) selects the 12-hour reading.
int32_t TextToTime(std::string_view text);
// Date and time split at the first blank; without a blank a time when the
// text holds ":", else a date (at midnight).
double TextToTimestamp(std::string_view text);

// The value of `text` as a Date (day), Time or Timestamp (milliseconds) for
// `data_type`; none when it reads as no such value.
std::optional<double> DateTimeValueOf(uint8_t data_type, std::string_view text);

std::string BooleanToText(bool value);
// "TRUE" or "FALSE" in any case.
bool TextToBoolean(std::string_view text);

// Fifteen significant digits, exponent form only where it is shorter.
std::string FloatToText(double value);
// Decimal text with an optional exponent; no infinities or NaN.
double TextToFloat(std::string_view text);
// A fixed-point value (times 10,000) without trailing zeros.
std::string CurrencyToText(int64_t fixed);
int64_t TextToCurrency(std::string_view text);
// A decimal integer; raises for text outside [minimum, maximum].
int64_t TextToInteger(std::string_view text, int64_t minimum, int64_t maximum);

}  // namespace tessil
