/*
 * Converts between calendar dates and the engine's day numbers, and formats dates, times and
 * timestamps as text. DaysFromCivil and CivilFromDays count days from 1970-01-01 over years that
 * start in March, so the leap day falls last. kDayZero shifts that count so 1 January of year 1 is
 * day 1. IsValidDate and FormatTimestamp build on the two public conversions.
 */
#include "engine/core/date_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tessil {
namespace {

constexpr int kMillisecondsPerSecond = 1000;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

// Days since 1970-01-01 of a proleptic Gregorian date (civil-from-days
// arithmetic over 400-year eras).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // January and February count as the last months of the previous year. For 1970-01-01: year 1969,
  // era 4, year of era 369, day of year 306, day of era 135080, and 4 × 146097 + 135080 − 719468 =
  // 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

TCivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  // Month index 0 is March, so indexes 10 and 11 are January and February of the next civil year,
  // hence the year + 1 below.
  const int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int>(year), month, day};
}

// Days from 1970-01-01 back to the day before 1 January of year 1.
const int64_t kDayZero = DaysFromCivil(1, 1, 1) - 1;

}  // namespace

int32_t DayNumber(const TCivilDate& date) {
  // With kDayZero = −719163, 1970-01-01 becomes day 719163 and 0001-01-01 day 1.
  return static_cast<int32_t>(DaysFromCivil(date.year, date.month, date.day) - kDayZero);
}

TCivilDate CivilDateOf(int32_t day_number) {
  return CivilFromDays(day_number + kDayZero);
}

bool IsValidDate(const TCivilDate& date) {
  // The ranges are checked first because the day arithmetic reads months as 1 to 12.
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1) {
    return false;
  }
  // An out-of-range day rolls into a later month: 2023-02-30 comes back as 2023-03-02, so the
  // month differs and the date is refused.
  const TCivilDate round_trip = CivilDateOf(DayNumber(date));
  return round_trip.month == date.month && round_trip.day == date.day;
}

std::string FormatDate(int32_t day_number) {
  const TCivilDate date = CivilDateOf(day_number);
  char text[48];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string FormatTime(int32_t milliseconds) {
  const int millis = milliseconds % kMillisecondsPerSecond;
  const int seconds = milliseconds / kMillisecondsPerSecond;
  const int minutes = seconds / kSecondsPerMinute;
  char text[48];
  // For 3,723,004 ms: 3723 s and 62 min, giving 01:02:03.004.
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", minutes / kMinutesPerHour,
                minutes % kMinutesPerHour, seconds % kSecondsPerMinute, millis);
  return text;
}

std::optional<std::string> FormatTimestamp(double milliseconds) {
  // floor, not truncation, puts a negative value on the day before: −1 ms is day −1 at
  // 23:59:59.999.
  const double day = std::floor(milliseconds / kMillisecondsPerDay);
  // Written so that NaN fails too: only a day number that fits converts to
  // an integer without undefined behaviour.
  if (!(day >= std::numeric_limits<int32_t>::min() && day <= std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  // Far from day 0 a double cannot hold every millisecond: keep the time of
  // day inside the day.
  const double time = std::clamp(std::floor(milliseconds - day * kMillisecondsPerDay), 0.0,
                                 double(kMillisecondsPerDay - 1));
  return FormatDate(static_cast<int32_t>(day)) + " " + FormatTime(static_cast<int32_t>(time));
}

}  // namespace tessil
