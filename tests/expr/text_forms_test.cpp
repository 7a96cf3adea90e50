// The canonical text forms: writing and reading dates, times, timestamps,
// Booleans and numbers, the ends of their ranges and the messages of text
// that reads as none.
#include "expr/text_forms.h"

#include <gtest/gtest.h>

#include <limits>

#include "expr/fixed_point.h"

namespace tessil {
namespace {

// Times are milliseconds since midnight, so 12 * kHour is noon and writes as "12:00".
constexpr int32_t kHour = 3'600'000;
constexpr int32_t kMinute = 60'000;

// Returns the message of the EConvertError the reader throws, or an empty string when it returns
// normally. An accepted bad input then fails the comparison with the expected message instead of
// passing silently, and other exception types escape and fail the test.
std::string FailureOf(void (*read)(std::string_view), std::string_view text) {
  try {
    read(text);
  } catch (const EConvertError& error) {
    return error.what();
  }
  return {};
}

TEST(TextForms, DatesAtTheEndsOfTheRange) {
  // The range runs from kMinDay (0001-01-01) to kMaxDay, the day number of 9999-12-31, and both
  // ends write and read back exactly.
  EXPECT_EQ(kMaxDay, DayNumber({9999, 12, 31}));
  EXPECT_EQ(DateToText(kMinDay), "0001-01-01");
  EXPECT_EQ(DateToText(kMaxDay), "9999-12-31");
  EXPECT_EQ(TextToDate("0001-01-01"), kMinDay);
  EXPECT_EQ(TextToDate("9999-12-31"), kMaxDay);
  // Reading trims the surrounding spaces and accepts one-digit months and days, while writing
  // always pads them to two digits.
  EXPECT_EQ(TextToDate(" 2004-2-9 "), DayNumber({2004, 2, 9}));
  // 2004 is a leap year, so its February 29 reads, while 2003-02-29 below is refused.
  EXPECT_EQ(TextToDate("2004-02-29"), DayNumber({2004, 2, 29}));
  // The bad texts include impossible days, years 0 and 10000, wrong separators, a sign, trailing
  // text, missing parts, an empty string and month 13. Each one gets the same message, naming the
  // text in quotes.
  for (const char* bad : {"2004-02-30", "2003-02-29", "0000-12-31", "10000-01-01", "2004/01/01",
                          "-2004-01-01", "2004-01-01x", "2004-01", "", "2004-13-01", "2004--01"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(FailureOf([](std::string_view t) { TextToDate(t); }, bad),
              "'" + std::string(bad) + "' is not a valid date");
  }
}

TEST(TextForms, TimesInBothClocks) {
  // Writing drops the seconds and the fraction when they are zero (12:00, 12:30:15, 13:05:07.500).
  // The 12-hour form writes midnight as 12 AM and noon as 12 PM, pads the hour to two digits
  // (01:05), and both texts read back to the same count.
  const struct {
    int32_t milliseconds;
    const char* text24;
    const char* text12;
  } cases[] = {
      {0, "00:00", "12:00 AM"},
      {12 * kHour, "12:00", "12:00 PM"},
      {12 * kHour + 30 * kMinute + 15'000, "12:30:15", "12:30:15 PM"},
      {13 * kHour + 5 * kMinute + 7'500, "13:05:07.500", "01:05:07.500 PM"},
      {5, "00:00:00.005", "12:00:00.005 AM"},
      {23 * kHour + 59 * kMinute + 59'999, "23:59:59.999", "11:59:59.999 PM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text24);
    EXPECT_EQ(TimeToText(c.milliseconds), c.text24);
    EXPECT_EQ(TimeToText(c.milliseconds, true), c.text12);
    EXPECT_EQ(TextToTime(c.text24), c.milliseconds);
    EXPECT_EQ(TextToTime(c.text12), c.milliseconds);
  }
  // Reading accepts a lower-case marker, a one-digit hour, and the marker before the time.
  EXPECT_EQ(TextToTime("1:05 pm"), 13 * kHour + 5 * kMinute);
  EXPECT_EQ(TextToTime("am 12:30"), 30 * kMinute);
  // The fraction reads as a decimal part of a second: .5 is 500 ms and .05 is 50 ms. A fourth
  // digit is refused below.
  EXPECT_EQ(TextToTime("00:00:00.5"), 500);
  EXPECT_EQ(TextToTime("00:00:00.05"), 50);
  // Refused times include hour 24, minute or second 60, four fraction digits, an hour alone, an
  // empty string, hour 0 or 13 with a marker, letters, a trailing colon and a negative hour.
  for (const char* bad : {"24:00", "12:60", "12:30:60", "12:30:15.1234", "12", "", "0:00 PM",
                          "13:00 AM", "ab:cd", "12:30:", "-1:00"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(FailureOf([](std::string_view t) { TextToTime(t); }, bad),
              "'" + std::string(bad) + "' is not a valid time");
  }
}

TEST(TextForms, Timestamps) {
  // Midnight of 2004-01-01 as a timestamp. The product is taken in double, so it is not limited by
  // the range of the integer types.
  const double day = DayNumber({2004, 1, 1}) * static_cast<double>(kMillisecondsPerDay);
  EXPECT_EQ(TextToTimestamp("2004-01-01 12:30"), day + 12 * kHour + 30 * kMinute);
  EXPECT_EQ(TextToTimestamp("2004-01-01"), day);
  // A time alone reads as that many milliseconds on day zero.
  EXPECT_EQ(TextToTimestamp("12:30"), 12 * kHour + 30 * kMinute);
  EXPECT_EQ(TextToTimestamp("2004-01-01 1:00 PM"), day + 13 * kHour);
  // The time part follows TimeToText: seconds and the fraction appear only when they are nonzero,
  // and passing true gives the 12-hour form.
  EXPECT_EQ(TimestampToText(day + 5), "2004-01-01 00:00:00.005");
  EXPECT_EQ(TimestampToText(day + 13 * kHour, true), "2004-01-01 01:00 PM");
  // kTimestampLimit is exclusive: one millisecond below it is the last instant of 9999-12-31. The
  // limit itself and negative values are invalid.
  EXPECT_EQ(TimestampToText(kTimestampLimit - 1), "9999-12-31 23:59:59.999");
  EXPECT_TRUE(IsValidTimestamp(kTimestampLimit - 1));
  EXPECT_FALSE(IsValidTimestamp(kTimestampLimit));
  EXPECT_FALSE(IsValidTimestamp(-1));
  for (const char* bad : {"2004-01-01 25:00", "2004-02-30 10:00", "later", "2004-01-01 x"}) {
    SCOPED_TRACE(bad);
    // The message says "date and time" whichever part is at fault, even for "later".
    EXPECT_EQ(FailureOf([](std::string_view t) { TextToTimestamp(t); }, bad),
              "'" + std::string(bad) + "' is not a valid date and time");
  }
}

TEST(TextForms, Booleans) {
  // Writing capitalises the first letter, and reading ignores case and surrounding spaces. Other
  // words such as "yes" are refused.
  EXPECT_EQ(BooleanToText(true), "True");
  EXPECT_EQ(BooleanToText(false), "False");
  EXPECT_TRUE(TextToBoolean("true"));
  EXPECT_FALSE(TextToBoolean(" FALSE "));
  EXPECT_EQ(FailureOf([](std::string_view t) { TextToBoolean(t); }, "yes"),
            "'yes' is not a valid boolean");
}

TEST(TextForms, Numbers) {
  // As these cases show, writing keeps 15 significant digits: 0.1 + 0.2 gives "0.3",
  // 123456789012345678 gives 1.23456789012346e+17, and large magnitudes use exponent form.
  EXPECT_EQ(FloatToText(0.1 + 0.2), "0.3");
  EXPECT_EQ(FloatToText(1e20), "1e+20");
  EXPECT_EQ(FloatToText(-0.5), "-0.5");
  EXPECT_EQ(FloatToText(123456789012345678.0), "1.23456789012346e+17");
  EXPECT_EQ(TextToFloat("2.5"), 2.5);
  EXPECT_EQ(TextToFloat(" -1e-3 "), -0.001);
  EXPECT_EQ(TextToFloat("+7"), 7);
  // Refused floats include a comma decimal point, infinity and NaN words, an empty string, an
  // exponent beyond the double range, hex, and trailing text.
  for (const char* bad : {"1,5", "inf", "nan", "", "1e999", "0x10", "2.5x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(FailureOf([](std::string_view t) { TextToFloat(t); }, bad),
              "'" + std::string(bad) + "' is not a valid floating point value");
  }
  // Currency is an integer in ten-thousandths. 12.34567 rounds to 12.3457, giving 123457; -0.00005
  // rounds away from zero to -1; ".5" gives 5000.
  EXPECT_EQ(TextToCurrency("12.34567"), 123457);
  EXPECT_EQ(TextToCurrency("-0.00005"), -1);
  EXPECT_EQ(TextToCurrency(".5"), 5000);
  // Writing drops trailing zeros: 123450 is 12.3450, written "12.345", and -50000 is "-5".
  EXPECT_EQ(CurrencyToText(123450), "12.345");
  EXPECT_EQ(CurrencyToText(-50000), "-5");
  // The int64 ends bound the currency range. The minimum writes with all four decimals, the
  // maximum reads back exactly, and one unit past it is refused with the floating point message.
  EXPECT_EQ(CurrencyToText(std::numeric_limits<int64_t>::min()), "-922337203685477.5808");
  EXPECT_EQ(TextToCurrency("922337203685477.5807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(FailureOf([](std::string_view t) { TextToCurrency(t); }, "922337203685477.5808"),
            "'922337203685477.5808' is not a valid floating point value");
  EXPECT_EQ(TextToInteger("-12", -100, 100), -12);
  // A value outside the bounds passed to TextToInteger is refused, here 11 against the range 0 to
  // 10.
  EXPECT_EQ(FailureOf([](std::string_view t) { TextToInteger(t, 0, 10); }, "11"),
            "'11' is not a valid integer value");
}

// BCD values go through the fixed-point form; values beyond it do not fit.
TEST(FixedPoint, BcdRoundTripsAndLimits) {
  // Each BCD text is paired with its fixed-point value in ten-thousandths, or with nullopt when it
  // does not fit in int64. 0.00004 rounds to 0, and 1.23456789 rounds to 1.2346, giving 12346.
  const struct {
    const char* bcd;
    std::optional<int64_t> fixed;
  } cases[] = {
      {"0", 0},
      {"123.45", 1234500},
      {"-0.00005", -1},
      {"0.00004", 0},
      {"1.23456789", 12346},
      {"922337203685477.5807", std::numeric_limits<int64_t>::max()},
      {"-922337203685477.5808", std::numeric_limits<int64_t>::min()},
      {"922337203685477.5808", std::nullopt},
      {"99999999999999999999999999999999999999999999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bcd);
    // The optional is dereferenced unchecked, so every case text must read as BCD, including the
    // long run of nines that only the fixed form cannot hold.
    const TBcdBytes bcd = *BcdFromText(c.bcd);
    EXPECT_EQ(BcdToFixed(bcd.data()), c.fixed);
  }
  // FixedToBcd rounds to the given scale: 1234567 (123.4567) at scale 2 gives 123.46, and 50
  // (0.0050) gives 0.01.
  EXPECT_EQ(BcdToText(FixedToBcd(1234500, 2)->data()), "123.45");
  EXPECT_EQ(BcdToText(FixedToBcd(1234567, 2)->data()), "123.46");
  EXPECT_EQ(BcdToText(FixedToBcd(-5, 4)->data()), "-0.0005");
  EXPECT_EQ(BcdToText(FixedToBcd(50, 2)->data()), "0.01");
  // The largest fixed value at scale 0 gives nullopt instead of a BCD.
  EXPECT_EQ(FixedToBcd(std::numeric_limits<int64_t>::max(), 0), std::nullopt);
}

}  // namespace
}  // namespace tessil
