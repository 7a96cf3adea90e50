// Dates and times as the engine stores them: a Date is a day number (1
// January of year 1 is day 1), a Time the milliseconds since midnight, a
// Timestamp the day number times 86,400,000 plus the milliseconds of the day.
// Text forms are yyyy-mm-dd, hh:mm:ss.zzz and the two joined by a blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessil {

inline constexpr int64_t kMillisecondsPerDay = 86'400'000;

struct TCivilDate {
  int year;
  int month;
  int day;
};

// The day number of a proleptic Gregorian date. Requires a valid date.
int32_t DayNumber(const TCivilDate& date);
TCivilDate CivilDateOf(int32_t day_number);
bool IsValidDate(const TCivilDate& date);

std::string FormatDate(int32_t day_number);
std::string FormatTime(int32_t milliseconds);
// Nullopt for a value no timestamp can have: NaN, an infinity, or a day
// number beyond 32 bits.
std::optional<std::string> FormatTimestamp(double milliseconds);

}  // namespace tessil
