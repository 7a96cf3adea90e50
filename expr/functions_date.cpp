// The date and time functions: EXTRACT, the ...FROMMSECS splits and the
// clock (CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP).
//
// Weeks follow the ISO rule: they start on Monday, and week 1 is the one
// that holds January 4, so a date before that week's Monday belongs to the
// last week of the year before, and the last days of December may belong to
// week 1 of the next year.
#include <algorithm>
#include <cmath>
#include <optional>

#include "consts/data_types.h"
#include "engine/core/date_time.h"
#include "engine/core/local_clock.h"
#include "expr/exp_token.h"
#include "expr/expression_evaluator.h"
#include "expr/fixed_point.h"
#include "expr/functions.h"
#include "expr/node_values.h"
#include "expr/text_forms.h"

namespace tessil {
namespace {

constexpr int64_t kMillisecondsPerSecond = 1000;
constexpr int64_t kMillisecondsPerMinute = 60'000;
constexpr int64_t kMillisecondsPerHour = 3'600'000;
constexpr int64_t kMillisecondsPerYear = 365 * kMillisecondsPerDay;
constexpr int kDaysPerWeek = 7;

// A date and a time of day, either of which may be absent (0).
struct TMoment {
  int32_t day = 0;
  int64_t time = 0;
};

std::optional<TMoment> MomentOf(const TExpToken& value) {
  switch (value.data_type) {
    case kTypeDate: {
      const int64_t day = IntegerOf(value);
      return IsValidDay(day) ? std::optional(TMoment{static_cast<int32_t>(day), 0}) : std::nullopt;
    }
    case kTypeTime: {
      const int64_t time = IntegerOf(value);
      return IsValidTimeOfDay(time) ? std::optional(TMoment{0, time}) : std::nullopt;
    }
    default: {
      const double total = std::floor(RealOf(value));
      if (!IsValidTimestamp(total)) return std::nullopt;
      const auto whole = static_cast<int64_t>(total);
      return TMoment{static_cast<int32_t>(whole / kMillisecondsPerDay),
                     whole % kMillisecondsPerDay};
    }
  }
}

// 1 for Monday ... 7 for Sunday; day 1 (0001-01-01) was a Monday.
int DayOfWeek(int32_t day) {
  return (day - 1) % kDaysPerWeek + 1;
}

int IsoWeek(int32_t day) {
  const int32_t thursday = day - DayOfWeek(day) + 4;
  const int32_t first_of_year = DayNumber({CivilDateOf(thursday).year, 1, 1});
  return (thursday - first_of_year) / kDaysPerWeek + 1;
}

// The ten parts of EXTRACT, in code order from ExtractYear.
enum class TPart { Year, Month, Week, Day, DayOfWeek, DayOfYear, Hour, Minute, Second, MSecond };

// A part of the date; 0 for day 0, where a Time (or a Timestamp made from
// one) stands.
int64_t DatePart(TPart part, int32_t day) {
  if (day == 0) return 0;
  const TCivilDate date = CivilDateOf(day);
  switch (part) {
    case TPart::Year:
      return date.year;
    case TPart::Month:
      return date.month;
    case TPart::Week:
      return IsoWeek(day);
    case TPart::Day:
      return date.day;
    case TPart::DayOfWeek:
      return DayOfWeek(day);
    default:
      return day - DayNumber({date.year, 1, 1}) + 1;
  }
}

int64_t ExtractedPart(TExpOp op, const TMoment& moment) {
  const auto part =
      static_cast<TPart>(static_cast<int>(op) - static_cast<int>(TExpOp::ExtractYear));
  switch (part) {
    case TPart::Hour:
      return moment.time / kMillisecondsPerHour;
    case TPart::Minute:
      return moment.time / kMillisecondsPerMinute % 60;
    case TPart::Second:
      return moment.time / kMillisecondsPerSecond % 60;
    case TPart::MSecond:
      return moment.time % kMillisecondsPerSecond;
    default:
      return DatePart(part, moment.day);
  }
}

// The component `op` names of `milliseconds` split into years of 365 days,
// days, hours, minutes, seconds and milliseconds.
int64_t MillisecondsPart(TExpOp op, int64_t milliseconds) {
  switch (op) {
    case TExpOp::YearsFromMSecs:
      return milliseconds / kMillisecondsPerYear;
    case TExpOp::DaysFromMSecs:
      return milliseconds % kMillisecondsPerYear / kMillisecondsPerDay;
    case TExpOp::HoursFromMSecs:
      return milliseconds % kMillisecondsPerDay / kMillisecondsPerHour;
    case TExpOp::MinsFromMSecs:
      return milliseconds % kMillisecondsPerHour / kMillisecondsPerMinute;
    case TExpOp::SecsFromMSecs:
      return milliseconds % kMillisecondsPerMinute / kMillisecondsPerSecond;
    default:
      return milliseconds % kMillisecondsPerSecond;
  }
}

// The clock functions: the local date, time of day or both.
void StoreClock(TExpToken& node) {
  const TLocalMoment now = LocalNow();
  switch (node.op) {
    case TExpOp::CurrentDate:
      return StoreInteger(node, now.day);
    case TExpOp::CurrentTime:
      return StoreInteger(node, now.time);
    default:
      return StoreReal(node, static_cast<double>(now.day) * kMillisecondsPerDay + now.time);
  }
}

}  // namespace

void EvaluateDateFunction(TEvaluator& /*evaluator*/, TExpToken& node) {
  if (node.args.empty()) return StoreClock(node);
  const TExpToken& value = *node.args[0];
  if (value.is_null) return StoreNull(node);
  if (node.op >= TExpOp::YearsFromMSecs) {
    const std::optional<int64_t> whole = WholeToInteger(std::trunc(NumberOf(value)));
    if (!whole) return StoreNull(node);
    return StoreInteger(node, MillisecondsPart(node.op, *whole));
  }
  const std::optional<TMoment> moment = MomentOf(value);
  if (!moment) return StoreNull(node);
  StoreInteger(node, ExtractedPart(node.op, *moment));
}

}  // namespace tessil
