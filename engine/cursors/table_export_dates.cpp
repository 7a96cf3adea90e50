/*
 * Compiles a date or time pattern into elements: a literal character, or a numeric part with a
 * minimum width. Format splits a day number or a millisecond count into TFields and writes the
 * elements. ParsePrefix walks the same elements to fill a TFields, and ValueOf checks and combines
 * it. A canonical pattern writes through its compiled elements but is read by DateTimeValueOf.
 * ParsePrefix reports how much it took, so a Timestamp reader can find where the date ends.
 */
#include "engine/cursors/table_export_dates.h"

#include <strings.h>

#include <cctype>

#include "consts/data_types.h"
#include "engine/core/date_time.h"
#include "expr/text_forms.h"

namespace tessil {
namespace {

constexpr int kMsPerSecond = 1000;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
constexpr int kHalfDayHours = 12;

// The canonical forms as patterns; a canonical time leaves out what is
// zero at its end (see Format).
constexpr std::string_view kCanonicalDate = "yyyy-mm-dd";
constexpr std::string_view kCanonicalTime = "hh:nn:ss.zzz";
// The elements of kCanonicalTime without seconds and without milliseconds.
constexpr size_t kMinutesElements = 3;
constexpr size_t kSecondsElements = 5;

// Appends `value` (not negative) with at least `width` digits.
void AppendDigits(std::string& text, int value, int width) {
  // Large enough for any non-negative int.
  char digits[16];
  int count = 0;
  // A do-while loop, so zero still writes one digit.
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  // Width is a minimum and nothing is cut: 7 with width 2 gives 07, and 2024 with width 2 stays
  // 2024.
  if (count < width) text.append(static_cast<size_t>(width - count), '0');
  while (count > 0)
    text += digits[--count];
}

// How many times `letter` repeats from `at` on (letter case aside).
size_t RunOf(std::string_view pattern, size_t at, char letter) {
  size_t end = at;
  // `letter` is already lowercase, so each pattern character is lowered before the comparison.
  while (end < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[end])) == letter)
    ++end;
  return end - at;
}

}  // namespace

TDateTimePattern::TDateTimePattern(TKind kind, std::string_view pattern)
    : kind_(kind), canonical_(pattern.empty()) {
  // An empty pattern compiles the canonical pattern of its kind, so Format writes through the same
  // elements.
  Compile(!canonical_ ? pattern : kind == TKind::kDate ? kCanonicalDate : kCanonicalTime);
}

void TDateTimePattern::Compile(std::string_view pattern) {
  for (size_t at = 0; at < pattern.size();) {
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[at])));
    const size_t run = RunOf(pattern, at, letter);
    TElement element;
    // Tried before the letters, so the m of ampm is not taken as minutes. In a date pattern, ampm
    // is not special: it compiles as literals plus a month.
    if (kind_ == TKind::kTime && pattern.size() - at >= 4 &&
        strncasecmp(pattern.data() + at, "ampm", 4) == 0) {
      element.part = TPart::kAmPm;
      at += 4;
    } else if (kind_ == TKind::kDate && letter == 'y') {
      // The whole run is consumed. yyy gives a two-digit year, and five or more y letters give a
      // four-digit year.
      element.part = run >= 4 ? TPart::kYear : TPart::kShortYear;
      element.width = run >= 4 ? 4 : 2;
      at += run;
    } else if (kind_ == TKind::kDate && (letter == 'm' || letter == 'd')) {
      element.part = letter == 'm' ? TPart::kMonth : TPart::kDay;
      // A run of three or more m or d letters is still one element of width 2.
      element.width = run >= 2 ? 2 : 1;
      at += run;
    } else if (kind_ == TKind::kTime && (letter == 'h' || letter == 'n' || letter == 'm' ||
                                         letter == 's' || letter == 'z')) {
      // In a time pattern, m means minutes, the same as n.
      element.part = letter == 'h'   ? TPart::kHour
                     : letter == 's' ? TPart::kSecond
                     : letter == 'z' ? TPart::kMilliseconds
                                     : TPart::kMinute;
      // Milliseconds always have width 3, whatever the length of the z run.
      element.width = letter == 'z' ? 3 : run >= 2 ? 2 : 1;
      at += run;
    } else {
      // Any other character is one literal element, even within a run of the same letter.
      element.literal = std::string(1, pattern[at]);
      ++at;
    }
    elements_.push_back(std::move(element));
  }
}

// One ampm element anywhere makes every hour element write 12-hour values.
bool TDateTimePattern::TwelveHour() const {
  for (const TElement& element : elements_) {
    if (element.part == TPart::kAmPm) return true;
  }
  return false;
}

std::string TDateTimePattern::Format(int64_t value) const {
  TFields fields;
  if (kind_ == TKind::kDate) {
    const TCivilDate date = CivilDateOf(static_cast<int32_t>(value));
    fields.year = date.year;
    fields.month = date.month;
    fields.day = date.day;
  } else {
    // Example: 45296789 ms gives 789 ms and 45296 s, which is second 56, minute 34 (754 % 60) and
    // hour 12, so 12:34:56.789.
    fields.milliseconds = static_cast<int>(value % kMsPerSecond);
    const int64_t seconds = value / kMsPerSecond;
    fields.second = static_cast<int>(seconds % kSecondsPerMinute);
    fields.minute = static_cast<int>(seconds / kSecondsPerMinute % kMinutesPerHour);
    fields.hour = static_cast<int>(seconds / (kSecondsPerMinute * kMinutesPerHour));
  }
  size_t count = elements_.size();
  // The canonical time compiles to 7 elements (hh : nn : ss . zzz). With zero milliseconds,
  // 09:30:00 writes as 09:30 (3 elements) and 09:30:15 writes as 09:30:15 (5 elements).
  if (canonical_ && kind_ == TKind::kTime && fields.milliseconds == 0) {
    count = fields.second == 0 ? kMinutesElements : kSecondsElements;
  }
  return FormatFields(fields, count);
}

// Literal and AmPm parts give null; callers ask only for numeric parts.
int* TDateTimePattern::Slot(TPart part, TFields& fields) {
  switch (part) {
    case TPart::kYear:
    case TPart::kShortYear:
      return &fields.year;
    case TPart::kMonth:
      return &fields.month;
    case TPart::kDay:
      return &fields.day;
    case TPart::kHour:
      return &fields.hour;
    case TPart::kMinute:
      return &fields.minute;
    case TPart::kSecond:
      return &fields.second;
    case TPart::kMilliseconds:
      return &fields.milliseconds;
    default:
      return nullptr;
  }
}

std::string TDateTimePattern::FormatFields(TFields fields, size_t count) const {
  const bool twelve_hour = TwelveHour();
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    const TElement& element = elements_[i];
    if (element.part == TPart::kLiteral) {
      text += element.literal;
    } else if (element.part == TPart::kAmPm) {
      // Hours 0 to 11 are AM.
      text += fields.hour < kHalfDayHours ? "AM" : "PM";
    } else {
      int value = *Slot(element.part, fields);
      // Short years keep the last two digits: 2024 writes as 24.
      if (element.part == TPart::kShortYear) value %= 100;
      // Maps 0 to 12, 13 to 1 and 12 to 12.
      if (element.part == TPart::kHour && twelve_hour)
        value = (value + kHalfDayHours - 1) % kHalfDayHours + 1;
      AppendDigits(text, value, element.width);
    }
  }
  return text;
}

bool TDateTimePattern::ParseElement(const TElement& element, std::string_view text, size_t& at,
                                    TFields& fields) const {
  if (element.part == TPart::kLiteral) {
    // `at` never passes the end, because it only advances over characters that matched.
    if (text.substr(at, element.literal.size()) != element.literal) return false;
    at += element.literal.size();
    return true;
  }
  if (element.part == TPart::kAmPm) {
    // Fails when fewer than two characters are left.
    if (text.size() - at < 2) return false;
    const bool am = strncasecmp(text.data() + at, "AM", 2) == 0;
    if (!am && strncasecmp(text.data() + at, "PM", 2) != 0) return false;
    // Setting `pm` at all makes ValueOf apply the 12-hour rules.
    fields.pm = !am;
    at += 2;
    return true;
  }
  // Digits are read greedily, up to 4 for years, 3 for milliseconds and 2 for anything else. With
  // pattern dm, the text 1112 reads as day 11, month 12.
  const size_t most = element.part == TPart::kYear || element.part == TPart::kMilliseconds
                          ? static_cast<size_t>(element.width)
                          : 2;
  int value = 0;
  size_t digits = 0;
  while (digits < most && at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    value = value * 10 + (text[at++] - '0');
    ++digits;
  }
  if (digits == 0) return false;
  // 49 becomes 2049 and 50 becomes 1950.
  if (element.part == TPart::kShortYear) value = value < 50 ? 2000 + value : 1900 + value;
  // Fewer than three digits of milliseconds are a decimal fraction of a second.
  for (size_t d = digits; element.part == TPart::kMilliseconds && d < 3; ++d)
    value *= 10;
  *Slot(element.part, fields) = value;
  return true;
}

std::optional<int64_t> TDateTimePattern::ValueOf(const TFields& fields) const {
  if (kind_ == TKind::kDate) {
    const TCivilDate date{fields.year, fields.month, fields.day};
    // A date that does not exist, such as February 30, gives none.
    if (!IsValidDate(date)) return std::nullopt;
    return DayNumber(date);
  }
  int hour = fields.hour;
  if (fields.pm) {
    // With AM or PM, the hour must be 1 to 12. Then 12 AM becomes 0, 12 PM stays 12, and 1 PM
    // becomes 13.
    if (hour < 1 || hour > kHalfDayHours) return std::nullopt;
    hour = hour % kHalfDayHours + (*fields.pm ? kHalfDayHours : 0);
  }
  // Milliseconds need no check here, because at most three digits are read.
  if (hour > 23 || fields.minute >= kMinutesPerHour || fields.second >= kSecondsPerMinute) {
    return std::nullopt;
  }
  // The inverse of Format's split: 12:34:56.789 gives 45296789.
  return ((int64_t(hour) * kMinutesPerHour + fields.minute) * kSecondsPerMinute + fields.second) *
             kMsPerSecond +
         fields.milliseconds;
}

std::optional<int64_t> TDateTimePattern::ParsePrefix(std::string_view text,
                                                     size_t& consumed) const {
  if (canonical_) {
    // The canonical form is read by the expression layer's rules; a date
    // ends at a blank (a time may follow it).
    const std::string_view part = kind_ == TKind::kDate ? text.substr(0, text.find(' ')) : text;
    // A time of day alone is no date (and is often tried as one first).
    if (kind_ == TKind::kDate && part.find(':') != std::string_view::npos) return std::nullopt;
    // A canonical date consumes only the text before the first blank, and a canonical time
    // consumes all of it.
    const std::optional<double> value =
        DateTimeValueOf(kind_ == TKind::kDate ? kTypeDate : kTypeTime, part);
    if (!value) return std::nullopt;
    consumed = part.size();
    return static_cast<int64_t>(*value);
  }
  TFields fields;
  size_t at = 0;
  for (const TElement& element : elements_) {
    if (!ParseElement(element, text, at, fields)) return std::nullopt;
  }
  // Text after the last element is left unread here; Parse rejects it, and ParseTimestamp reads on
  // from this point.
  consumed = at;
  return ValueOf(fields);
}

std::optional<int64_t> TDateTimePattern::Parse(std::string_view text) const {
  size_t consumed = 0;
  const std::optional<int64_t> value = ParsePrefix(text, consumed);
  // The value counts only when the prefix took the whole text.
  if (!value || consumed != text.size()) return std::nullopt;
  return value;
}

}  // namespace tessil
