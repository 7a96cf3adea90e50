/*
 * Converts between the local clock and the header's date and time: days since 30 December 1899,
 * with the time of day as the fraction.
 */
#include "engine/tables/backup_format.h"

#include <cmath>
#include <cstdio>

#include "engine/core/date_time.h"
#include "engine/core/local_clock.h"

namespace tessil {
namespace {

// The day number of 30 December 1899, the header's day 0.
int32_t HeaderEpoch() {
  static const int32_t epoch = DayNumber({1899, 12, 30});
  return epoch;
}

}  // namespace

double BackupDateTimeNow() {
  const TLocalMoment now = LocalNow();
  // At noon the fraction is 43,200,000 ms over a day's milliseconds, 0.5; 0.75 later prints as
  // 18:00:00.
  return (now.day - HeaderEpoch()) + static_cast<double>(now.time) / kMillisecondsPerDay;
}

std::string BackupDateTimeText(double date_time) {
  const double days = std::floor(date_time);
  const auto day = static_cast<int64_t>(days) + HeaderEpoch();
  // A value that is not finite, or whose day falls outside 1 to INT32_MAX, gives "?".
  if (!std::isfinite(date_time) || day < 1 || day > INT32_MAX) return "?";
  const auto seconds = static_cast<int64_t>(std::llround((date_time - days) * 86400.0));
  char time[16];
  std::snprintf(time, sizeof time, " %02d:%02d:%02d", int(seconds / 3600 % 24),
                int(seconds / 60 % 60), int(seconds % 60));
  return FormatDate(static_cast<int32_t>(day)) + time;
}

}  // namespace tessil
