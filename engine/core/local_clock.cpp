/*
 * Reads the system clock into a local day number plus milliseconds since local midnight. It also
 * draws random GUIDs from a per-thread 64-bit Mersenne Twister, seeded once per thread from
 * random_device, and formats them in braces.
 */
#include "engine/core/local_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

#include "engine/core/date_time.h"

namespace tessil {

TLocalMoment LocalNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The milliseconds within the current second come from the epoch count, because tm holds only
  // whole seconds; an epoch count ending in ...123 ms gives 123.
  const int64_t millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  const int32_t day = DayNumber({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
  // tm_sec may read 60 in a leap second; capping it at 59 keeps the time below a full day, so
  // 23:59:60.500 gives 86,399 * 1000 + 500 = 86,399,500.
  const int64_t seconds_of_day =
      (int64_t(local.tm_hour) * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
  const int64_t time = seconds_of_day * 1000 + millis;
  return {day, time};
}

std::string NewGuidText() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // Clearing bits 12 to 15 and setting 0x4000 makes the third group start with the hex digit 4.
  const uint64_t high = (generator() & ~0xF000ull) | 0x4000ull;                 // version 4
  // The top two bits of the low word become binary 10, so the fourth group starts with 8, 9, A or
  // B.
  const uint64_t low = (generator() & ~(0xC000ull << 48)) | (0x8000ull << 48);  // variant 1
  char text[40];
  // 32 hex digits, four dashes and two braces make 38 characters, which fit in 40 with the
  // terminator.
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%04X-%012llX}",
                static_cast<unsigned>(high >> 32), static_cast<unsigned>(high >> 16 & 0xFFFF),
                static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
  return text;
}

}  // namespace tessil
