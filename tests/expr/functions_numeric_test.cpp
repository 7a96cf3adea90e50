// The numeric and mathematical functions: results in each numeric type, NULL
// arguments, domain errors and the largest and smallest values.
#include <gtest/gtest.h>

#include "evaluation_test_util.h"

namespace tessil::test {
namespace {

TEST(NumericFunctions, KeepTheArgumentsType) {
  ExpectValues({
      {"ABS(neg)", "Integer 7"},
      {"ABS(-2.5)", "Float 2.5"},
      {"ABS(w)", "Word 65535"},
      {"ABS(si * 0 - 300)", "Integer 300"},
      {"ABS(-bcd)", "BCD 123.45"},
      {"ABS(-l)", "LargeInt 5000000000"},
      {"ROUND(2.675, 2)", "Float 2.68"},
      {"ROUND(2.5)", "Float 3"},
      {"ROUND(-2.5)", "Float -3"},
      {"ROUND(0.125 TO 2)", "Float 0.13"},
      {"ROUND(1234.5678 TO 30)", "Float 1234.5678"},
      {"ROUND(-0.4)", "Float 0"},
      {"ROUND(1e300, 2)", "Float 1e+300"},
      {"ROUND(i, 1)", "Integer 42"},
      {"ROUND(bcd, 1)", "BCD 123.50"},
      {"ROUND(bcd)", "BCD 123.00"},
      {"TRUNC(2.675, 2)", "Float 2.67"},
      {"TRUNCATE(-2.99)", "Float -2"},
      {"TRUNC(bcd TO 1)", "BCD 123.40"},
      {"TRUNC(l, 2)", "LargeInt 5000000000"},
      {"MOD(7, 3)", "Integer 1"},
      {"MOD(-7, 2)", "Integer -1"},
      {"MOD(l, 7)", "LargeInt 2"},
      {"MOD(-9223372036854775807 - 1, -1)", "LargeInt 0"},
      {"CEILING(2.1)", "LargeInt 3"},
      {"CEIL(-2.1)", "LargeInt -2"},
      {"FLOOR(-2.1)", "LargeInt -3"},
      {"FLOOR(i)", "LargeInt 42"},
      {"CEILING(3000000000.5)", "LargeInt 3000000001"},
      {"CEILING(bcd)", "LargeInt 124"},
      {"FLOOR(-bcd)", "LargeInt -124"},
      {"SIGN(neg)", "Integer -1"},
      {"SIGN(0.0)", "Integer 0"},
      {"SIGN(bcd)", "Integer 1"},
  });
}

// NULL comes from a NULL argument, a zero divisor, or a result the type cannot hold. The smallest
// Integer and the smallest LargeInt have no positive counterpart. 1e300 and -1e19 lie outside
// LargeInt.
TEST(NumericFunctions, NullsOverflowAndBadArguments) {
  ExpectValues({
      {"ABS(n)", "NULL"},
      {"ABS(-2147483647 - 1)", "NULL"},
      {"ABS(-9223372036854775807 - 1)", "NULL"},
      {"ROUND(f, n)", "NULL"},
      {"ROUND(fn)", "NULL"},
      {"MOD(7, 0)", "NULL"},
      {"MOD(n, 2)", "NULL"},
      {"MOD(2, n)", "NULL"},
      {"FLOOR(1e300)", "NULL"},
      {"CEILING(-1e19)", "NULL"},
      {"SIGN(n)", "NULL"},
  });
}

// Arguments outside a function's domain, such as the square root of -1 or the logarithm of 0, give
// NULL, as do overflowing results such as EXP(1000) and POWER(10, 400). PI may be written with or
// without parentheses, and a Float prints with 15 significant digits.
TEST(MathFunctions, ResultsAndDomainErrors) {
  ExpectValues({
      {"SQRT(16)", "Float 4"},
      {"SQRT(-1)", "NULL"},
      {"ACOS(1)", "Float 0"},
      {"ACOS(2)", "NULL"},
      {"ASIN(1)", "Float 1.5707963267949"},
      {"ASIN(-1.5)", "NULL"},
      {"ATAN(1)", "Float 0.785398163397448"},
      {"ATAN2(1, -1)", "Float 2.35619449019234"},
      {"ATAN2(0, 0)", "Float 0"},
      {"COS(0)", "Float 1"},
      {"SIN(bcd - bcd)", "Float 0"},
      {"TAN(0)", "Float 0"},
      {"COT(1)", "Float 0.642092615934331"},
      {"COT(0)", "NULL"},
      {"DEGREES(PI)", "Float 180"},
      {"RADIANS(180)", "Float 3.14159265358979"},
      {"PI()", "Float 3.14159265358979"},
      {"EXP(1)", "Float 2.71828182845905"},
      {"EXP(1000)", "NULL"},
      {"LOG(0)", "NULL"},
      {"LOG(-1)", "NULL"},
      {"LOG10(1000)", "Float 3"},
      {"POWER(2 TO 10)", "Float 1024"},
      {"POWER(-8, 0.5)", "NULL"},
      {"POWER(0, -1)", "NULL"},
      {"POWER(10, 400)", "NULL"},
      {"SIN(n)", "NULL"},
      {"ATAN2(n, 1)", "NULL"},
      {"POWER(2, fn)", "NULL"},
  });
}

TEST(MathFunctions, RandStaysInItsRange) {
  TTestHost host(SampleRecord());
  // A new tree is checked and evaluated on every pass, so each of the two expressions is drawn 200
  // times.
  for (int i = 0; i < 200; ++i) {
    auto unit = CheckedTree("RAND()", host);
    Evaluate(*unit, &host.Record(), &host, 0);
    EXPECT_GE(unit->FloatValue(), 0.0);
    EXPECT_LT(unit->FloatValue(), 1.0);
    auto ranged = CheckedTree("RAND(RANGE 10)", host);
    Evaluate(*ranged, &host.Record(), &host, 0);
    const double value = ranged->FloatValue();
    // RAND(RANGE 10) gives whole numbers from 0 to 9; a range of zero or below gives NULL.
    EXPECT_EQ(value, static_cast<int>(value));
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 10.0);
  }
  EXPECT_EQ(EvaluateText("RAND(0)", host), "NULL");
  EXPECT_EQ(EvaluateText("RAND(-5)", host), "NULL");
}

TEST(NumericFunctions, ArgumentTypesAreChecked) {
  TTestHost host(SampleRecord());
  const char* numeric =
      "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD "
      "expression but instead found ";
  EXPECT_EQ(CheckFailure("ABS(s)", host), std::string(numeric) + "s in SQL statement");
  EXPECT_EQ(CheckFailure("SQRT(d)", host), std::string(numeric) + "d in SQL statement");
  // MOD accepts only the integer types, and ROUND's digit count must be one of them too.
  EXPECT_EQ(CheckFailure("MOD(f, 2)", host),
            "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but "
            "instead found f in SQL statement");
  EXPECT_EQ(CheckFailure("ROUND(f, 1.5)", host),
            "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but "
            "instead found 1.5 in SQL statement");
}

}  // namespace
}  // namespace tessil::test
