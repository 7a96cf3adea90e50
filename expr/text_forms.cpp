/*
 * Converts dates, times, timestamps, Booleans and numbers to and from fixed text forms. Each
 * private reader returns an empty optional for text it cannot read. The public TextTo functions
 * turn that into an EConvertError through Fail, and DateTimeValueOf catches the error again to
 * give an optional. Dates are day numbers and times are milliseconds within the day. A timestamp
 * is its day times milliseconds per day, plus the time.
 */
#include "expr/text_forms.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "consts/data_types.h"
#include "engine/core/names.h"
#include "expr/fixed_point.h"

namespace tessil {
namespace {

constexpr int kHoursPerHalfDay = 12;
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kMillisecondsPerMinute = 60'000;
constexpr int kMillisecondsPerHour = 3'600'000;
constexpr size_t kFractionDigits = 3;
constexpr int kFloatDigits = 15;

// The message quotes the text exactly as the caller passed it, blanks included.
[[noreturn]] void Fail(std::string_view text, std::string_view what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + std::string(what));
}

// A run of decimal digits and nothing else.
std::optional<int64_t> NumberOf(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a leading minus, so it is refused here. Empty text, overflow and trailing
  // characters also fail: "007" gives 7, while "-3" and "12a" give none.
  if (text.empty() || text.front() == '-' || error != std::errc() ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The milliseconds of a fraction of a second given by up to three digits.
std::optional<int64_t> FractionOf(std::string_view digits) {
  if (digits.size() > kFractionDigits) return std::nullopt;
  const std::optional<int64_t> value = NumberOf(digits);
  if (!value) return std::nullopt;
  int64_t milliseconds = *value;
  // Pads the fraction to three digits: "5" gives 500 ms, "05" gives 50 and "123" gives 123. An
  // empty fraction already fails in NumberOf.
  for (size_t i = digits.size(); i < kFractionDigits; ++i)
    milliseconds *= 10;
  return milliseconds;
}

std::optional<int32_t> ReadDate(std::string_view text) {
  const size_t first = text.find('-');
  // Without a first dash the second search is skipped and stays npos. The day part runs to the end
  // of the text, so a third dash makes the day fail to read.
  const size_t second = first == std::string_view::npos ? first : text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto year = NumberOf(text.substr(0, first));
  const auto month = NumberOf(text.substr(first + 1, second - first - 1));
  const auto day = NumberOf(text.substr(second + 1));
  // The range checks run before the casts to int; IsValidDate then rejects days such as February
  // 30.
  if (!year || !month || !day || *year > 9999 || *month > 12 || *day > 31) return std::nullopt;
  const TCivilDate date{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
  if (!IsValidDate(date)) return std::nullopt;
  return DayNumber(date);
}

// Removes the first "AM" or "PM" (any case); reports which, if any.
enum class THalf { None, Am, Pm };
THalf TakeHalfOfDay(std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const char first = AsciiUpper(text[i]);
    // Any A or P followed by M counts, wherever it stands: "1:30 pm" becomes "1:30 " with Pm.
    if ((first != 'A' && first != 'P') || AsciiUpper(text[i + 1]) != 'M') continue;
    text.erase(i, 2);
    return first == 'A' ? THalf::Am : THalf::Pm;
  }
  return THalf::None;
}

std::optional<int64_t> HourOf(std::string_view text, THalf half) {
  std::optional<int64_t> hour = NumberOf(text);
  if (!hour) return std::nullopt;
  if (half == THalf::None) return *hour < 24 ? hour : std::nullopt;
  if (*hour < 1 || *hour > kHoursPerHalfDay) return std::nullopt;
  // Twelve-hour hours must be 1 to 12: 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13. Without AM
  // or PM, hours 0 to 23 pass.
  return *hour % kHoursPerHalfDay + (half == THalf::Pm ? kHoursPerHalfDay : 0);
}

std::optional<int32_t> ReadTime(std::string_view written) {
  std::string text(written);
  const THalf half = TakeHalfOfDay(text);
  // The text is trimmed after the AM or PM is removed, so the blank before it goes too.
  const std::string_view rest = TrimBlanks(text);
  const size_t first = rest.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = rest.find(':', first + 1);
  // Without a second colon the minute runs to the end of the text, since substr clamps an
  // npos-sized length.
  const size_t point = second == std::string_view::npos ? second : rest.find('.', second + 1);
  const auto hour = HourOf(rest.substr(0, first), half);
  const auto minute = NumberOf(rest.substr(first + 1, second - first - 1));
  std::optional<int64_t> second_value = 0;
  std::optional<int64_t> milliseconds = 0;
  if (second != std::string_view::npos) {
    second_value = NumberOf(rest.substr(second + 1, point - second - 1));
    if (point != std::string_view::npos) milliseconds = FractionOf(rest.substr(point + 1));
  }
  if (!hour || !minute || !second_value || !milliseconds || *minute > 59 || *second_value > 59) {
    return std::nullopt;
  }
  // For example, "1:02:03.4 PM" gives 13 × 3,600,000 + 2 × 60,000 + 3,000 + 400 = 46,923,400.
  return static_cast<int32_t>(*hour * kMillisecondsPerHour + *minute * kMillisecondsPerMinute +
                              *second_value * kMillisecondsPerSecond + *milliseconds);
}

}  // namespace

std::string DateToText(int32_t day) {
  return FormatDate(day);
}

std::string TimeToText(int32_t milliseconds, bool twelve_hour) {
  const int hour = milliseconds / kMillisecondsPerHour;
  const int minute = milliseconds / kMillisecondsPerMinute % 60;
  const int second = milliseconds / kMillisecondsPerSecond % 60;
  const int fraction = milliseconds % kMillisecondsPerSecond;
  // In the 12-hour form, hours 0 and 12 show as 12. For example, 46,923,400 ms gives "01:02:03.400
  // PM", and in the 24-hour form 60,000 ms gives "00:01".
  const int shown_hour = twelve_hour ? (hour % kHoursPerHalfDay == 0 ? 12 : hour % 12) : hour;
  char text[32];
  int length = std::snprintf(text, sizeof(text), "%02d:%02d", shown_hour, minute);
  if (second != 0 || fraction != 0) {
    length += std::snprintf(text + length, sizeof(text) - length, ":%02d", second);
  }
  if (fraction != 0)
    length += std::snprintf(text + length, sizeof(text) - length, ".%03d", fraction);
  std::string result(text, length);
  if (twelve_hour) result += hour < kHoursPerHalfDay ? " AM" : " PM";
  return result;
}

std::string TimestampToText(double milliseconds, bool twelve_hour) {
  // The floor drops fractions of a millisecond before the split into day and time of day.
  const auto total = static_cast<int64_t>(std::floor(milliseconds));
  const auto day = static_cast<int32_t>(total / kMillisecondsPerDay);
  const auto time = static_cast<int32_t>(total % kMillisecondsPerDay);
  return DateToText(day) + " " + TimeToText(time, twelve_hour);
}

int32_t TextToDate(std::string_view text) {
  const std::optional<int32_t> day = ReadDate(TrimBlanks(text));
  if (!day) Fail(text, "date");
  return *day;
}

int32_t TextToTime(std::string_view text) {
  const std::optional<int32_t> time = ReadTime(text);
  if (!time) Fail(text, "time");
  return *time;
}

double TextToTimestamp(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  // Splits at the first blank, so an AM or PM after the time stays with the time part. A lone time
  // gets day 0, and a lone date gets time 0.
  const size_t blank = trimmed.find(' ');
  std::optional<int32_t> day = 0;
  std::optional<int32_t> time = 0;
  if (blank != std::string_view::npos) {
    day = ReadDate(trimmed.substr(0, blank));
    time = ReadTime(trimmed.substr(blank + 1));
  } else if (trimmed.find(':') != std::string_view::npos) {
    time = ReadTime(trimmed);
  } else {
    day = ReadDate(trimmed);
  }
  if (!day || !time) Fail(text, "date and time");
  // For example, day 2 with time 3,600,000 gives 2 × kMillisecondsPerDay + 3,600,000.
  return static_cast<double>(*day) * kMillisecondsPerDay + *time;
}

std::optional<double> DateTimeValueOf(uint8_t data_type, std::string_view text) {
  try {
    switch (data_type) {
      case kTypeDate:
        return TextToDate(text);
      case kTypeTime:
        return TextToTime(text);
      // Every type other than Date and Time is read as a Timestamp.
      default:
        return TextToTimestamp(text);
    }
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

std::string BooleanToText(bool value) {
  return value ? "True" : "False";
}

bool TextToBoolean(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  if (SameName(trimmed, "TRUE")) return true;
  if (SameName(trimmed, "FALSE")) return false;
  // Fail never returns, so no value needs to follow.
  Fail(text, "boolean");
}

std::string FloatToText(double value) {
  char text[32];
  // Uses fifteen significant digits in general format: 0.1 gives "0.1" and 1e20 gives "1e+20".
  const auto result =
      std::to_chars(text, text + sizeof(text), value, std::chars_format::general, kFloatDigits);
  return std::string(text, result.ptr);
}

double TextToFloat(std::string_view text) {
  std::string_view trimmed = TrimBlanks(text);
  // from_chars refuses a leading plus, so one is dropped. It does read infinity and NaN text, so
  // isfinite refuses those.
  if (!trimmed.empty() && trimmed.front() == '+') trimmed.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() ||
      !std::isfinite(value)) {
    Fail(text, "floating point value");
  }
  return value;
}

std::string CurrencyToText(int64_t fixed) {
  return FixedToText(fixed);
}

int64_t TextToCurrency(std::string_view text) {
  const std::optional<int64_t> fixed = FixedFromText(TrimBlanks(text));
  // Reuses the floating point message, as TextToFloat does.
  if (!fixed) Fail(text, "floating point value");
  return *fixed;
}

int64_t TextToInteger(std::string_view text, int64_t minimum, int64_t maximum) {
  std::string_view trimmed = TrimBlanks(text);
  // A lone "+" is kept, so it fails below rather than passing as empty. With a range of -32,768 to
  // 32,767, "40000" raises.
  if (trimmed.size() > 1 && trimmed.front() == '+') trimmed.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() ||
      value < minimum || value > maximum) {
    Fail(text, "integer value");
  }
  return value;
}

}  // namespace tessil
