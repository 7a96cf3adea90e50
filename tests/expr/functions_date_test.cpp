// The date and time functions and operators: EXTRACT of every part, ISO
// weeks across year ends, the ...FROMMSECS splits, date and time arithmetic,
// the ends of the date range and the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "evaluation_test_util.h"

namespace tessil::test {
namespace {

// d is 2004-02-29, t 12:30:15.250, ts 2004-02-29 08:00.
TEST(DateFunctions, ExtractEveryPart) {
  // Cases not shown by the values: 2004-12-31 is day 366 of a leap year. DAYOFWEEK counts Monday
  // as 1 and Sunday as 7, as 2005-01-03 (a Monday) and 2005-01-02 (a Sunday) show. A part the
  // value lacks, such as YEAR of a time or HOUR of a date, gives 0 rather than NULL. String
  // constants are read as the type they spell, and only a NULL operand (dn) gives NULL.
  ExpectValues({
      {"EXTRACT(YEAR FROM d)", "Integer 2004"},
      {"EXTRACT(MONTH FROM d)", "Integer 2"},
      {"EXTRACT(DAY FROM d)", "Integer 29"},
      {"EXTRACT(DAYOFYEAR FROM '2004-12-31')", "Integer 366"},
      {"EXTRACT(DAYOFWEEK FROM '2005-01-03')", "Integer 1"},
      {"EXTRACT(DAYOFWEEK FROM '2005-01-02')", "Integer 7"},
      {"EXTRACT(HOUR FROM t)", "Integer 12"},
      {"EXTRACT(MINUTE FROM t)", "Integer 30"},
      {"EXTRACT(SECOND FROM t)", "Integer 15"},
      {"EXTRACT(MSECOND FROM t)", "Integer 250"},
      {"EXTRACT(HOUR FROM ts)", "Integer 8"},
      {"EXTRACT(DAY FROM ts)", "Integer 29"},
      {"EXTRACT(YEAR FROM t)", "Integer 0"},
      {"EXTRACT(WEEK FROM t)", "Integer 0"},
      {"EXTRACT(DAYOFWEEK FROM t)", "Integer 0"},
      {"EXTRACT(HOUR FROM d)", "Integer 0"},
      {"EXTRACT(MINUTE FROM '13:45')", "Integer 45"},
      {"EXTRACT(SECOND FROM '2004-01-01 10:11:12')", "Integer 12"},
      {"EXTRACT(YEAR FROM dn)", "NULL"},
  });
}

// Weeks follow ISO 8601. 2005-01-01 is a Saturday, so it still lies in week 53 of 2004. 2008-12-29
// is the Monday that starts week 1 of 2009, and 2010-01-03 is the Sunday that ends week 53 of
// 2009. For d, week 1 of 2004 begins on Monday 2003-12-29, and 2004-02-29 is the 63rd day from it,
// so (63 - 1) / 7 + 1 = 9.
TEST(DateFunctions, IsoWeeksAcrossYearEnds) {
  ExpectValues({
      {"EXTRACT(WEEK FROM CAST('2005-01-01' AS DATE))", "Integer 53"},
      {"EXTRACT(WEEK FROM '2004-12-31')", "Integer 53"},
      {"EXTRACT(WEEK FROM '2005-01-03')", "Integer 1"},
      {"EXTRACT(WEEK FROM '2008-12-29')", "Integer 1"},
      {"EXTRACT(WEEK FROM '2010-01-03')", "Integer 53"},
      {"EXTRACT(WEEK FROM d)", "Integer 9"},
  });
}

// Dates run from 0001-01-01, a Monday, to 9999-12-31, a span of 3652058 days. Stepping past either
// end, or spelling a year outside 1..9999, gives NULL. A timestamp may reach 23:59:59.999 of the
// last day but not go beyond it.
TEST(DateFunctions, EndsOfTheDateRange) {
  ExpectValues({
      {"EXTRACT(YEAR FROM '0001-01-01')", "Integer 1"},
      {"EXTRACT(DAYOFWEEK FROM '0001-01-01')", "Integer 1"},
      {"EXTRACT(WEEK FROM '0001-01-01')", "Integer 1"},
      {"EXTRACT(YEAR FROM '9999-12-31')", "Integer 9999"},
      {"EXTRACT(WEEK FROM '9999-12-31')", "Integer 52"},
      {"EXTRACT(DAYOFYEAR FROM '9999-12-31')", "Integer 365"},
      {"CAST('9999-12-31' AS DATE) + 1", "NULL"},
      {"CAST('0001-01-01' AS DATE) - 1", "NULL"},
      {"CAST('9999-12-31' AS DATE) - CAST('0001-01-01' AS DATE)", "Integer 3652058"},
      {"CAST('9999-12-31 23:59:59.999' AS TIMESTAMP) + 1", "NULL"},
      {"CAST('9999-12-31 23:59:59.998' AS TIMESTAMP) + 1", "Timestamp 9999-12-31 23:59:59.999"},
      {"CAST('10000-01-01' AS DATE)", "NULL"},
      {"CAST('0000-12-31' AS DATE)", "NULL"},
  });
}

// d - 60 goes 29 days back to 2004-01-31 and 31 more to 2003-12-31. Time arithmetic counts
// milliseconds: t is 12*3600000 + 30*60000 + 15250 = 45015250 ms after midnight. Subtracting
// exactly that gives 00:00, while subtracting one more, or adding a whole day of 86400000, leaves
// the day and gives NULL. A timestamp minus a date, time or timestamp is a Float count of
// milliseconds. ts counts as 731640*86400000 + 28800000 = 63213724800000, and taking away t's
// 45015250 gives the value shown.
TEST(DateFunctions, DateAndTimeArithmetic) {
  ExpectValues({
      {"d + 1", "Date 2004-03-01"},
      {"1 + d", "Date 2004-03-01"},
      {"d - 60", "Date 2003-12-31"},
      {"d - CAST('2004-01-01' AS DATE)", "Integer 59"},
      {"d + n", "NULL"},
      {"t + 1000", "Time 12:30:16.250"},
      {"t - 45015250", "Time 00:00"},
      {"t - t", "Integer 0"},
      {"t + 86400000", "NULL"},
      {"t - 45015251", "NULL"},
      {"ts + 1", "Timestamp 2004-02-29 08:00:00.001"},
      {"ts - 28800000", "Timestamp 2004-02-29 00:00"},
      {"ts - d", "Float 28800000"},
      {"ts - t", "Float 63213679784750"},
      {"ts - ts", "Float 0"},
  });
}

TEST(DateFunctions, MillisecondSplits) {
  // 2 years of 365 days, 3 days, 1 hour, 2 minutes, 3 seconds and 4 ms.
  const std::string total = "(31536000000 * 2 + 86400000 * 3 + 3723004)";
  // Each split keeps only the remainder in its own unit, from 365-day years down to milliseconds;
  // 3723004 ms is 3600000 + 120000 + 3000 + 4.
  TTestHost host(SampleRecord());
  const struct {
    const char* function;
    const char* value;
  } cases[] = {
      {"YEARSFROMMSECS", "Integer 2"}, {"DAYSFROMMSECS", "Integer 3"},
      {"HOURSFROMMSECS", "Integer 1"}, {"MINSFROMMSECS", "Integer 2"},
      {"SECSFROMMSECS", "Integer 3"},  {"MSECSFROMMSECS", "Integer 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    // Because total carries its own parentheses, appending it to the bare function name forms the
    // call.
    EXPECT_EQ(EvaluateText(std::string(c.function) + total, host), c.value);
  }
  // A fractional argument is truncated, so 1234.9 becomes 1234 and leaves 234. bcd * 100 is 12345
  // ms, which is 12 whole seconds. A value too large for the result gives NULL.
  ExpectValues({
      {"MSECSFROMMSECS(1234.9)", "Integer 234"},
      {"SECSFROMMSECS(bcd * 100)", "Integer 12"},
      {"HOURSFROMMSECS(n)", "NULL"},
      {"YEARSFROMMSECS(1e30)", "NULL"},
  });
}

TEST(DateFunctions, ClockReadsTheLocalTime) {
  TTestHost host(SampleRecord());
  // before is taken ahead of evaluation, so the local year it yields is the year in which
  // CURRENT_DATE was read.
  const auto before = std::chrono::system_clock::now();
  auto date = CheckedTree("CURRENT_DATE", host);
  auto time = CheckedTree("CURRENT_TIME()", host);
  auto stamp = CheckedTree("CURRENT_TIMESTAMP", host);
  for (TExpToken* node : {date.get(), time.get(), stamp.get()})
    Evaluate(*node, &host.Record(), &host, 0);
  // CURRENT_DATE reads as a day count and CURRENT_TIME as an integer time of day. The timestamp is
  // a real millisecond count, and dividing it by kMillisecondsPerDay and taking the floor gives
  // the same kind of day count.
  const int64_t day = IntegerOf(*date);
  EXPECT_TRUE(IsValidDay(day));
  EXPECT_TRUE(IsValidTimeOfDay(IntegerOf(*time)));
  // The timestamp was read after the date, at most a day boundary later.
  const double day_of_stamp = std::floor(RealOf(*stamp) / kMillisecondsPerDay);
  EXPECT_GE(day_of_stamp, day);
  EXPECT_LE(day_of_stamp, day + 1);
  const std::time_t now = std::chrono::system_clock::to_time_t(before);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(CivilDateOf(static_cast<int32_t>(day)).year, local.tm_year + 1900);
}

// A string constant opposite a date, time or timestamp is parsed when the tree is checked. An
// impossible value, such as February 30 or hour 25, therefore fails the check with the expected
// type named. d + d fails because only an integer type may be added to a date.
TEST(DateFunctions, StringConstantsOppositeDatesAreChecked) {
  TTestHost host(SampleRecord());
  EXPECT_EQ(CheckFailure("d = '2004-02-30'", host),
            "Expected Date but instead found '2004-02-30' in SQL statement");
  EXPECT_EQ(CheckFailure("t < '25:00'", host),
            "Expected Time but instead found '25:00' in SQL statement");
  EXPECT_EQ(CheckFailure("'yesterday' = ts", host),
            "Expected Timestamp but instead found 'yesterday' in SQL statement");
  EXPECT_EQ(CheckFailure("EXTRACT(YEAR FROM 'soon')", host),
            "Expected NULL, Date, Time, or Timestamp expression but instead found 'soon' in SQL "
            "statement");
  EXPECT_EQ(CheckFailure("d + d", host),
            "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead "
            "found d in SQL statement");
  ExpectValues({
      {"d = '2004-02-29'", "TRUE"},
      {"'2004-03-01' > d", "TRUE"},
      {"d = ''", "FALSE"},
  });
}

}  // namespace
}  // namespace tessil::test
