// The conditional functions and CAST: the chosen value converted to the
// common type, values that do not convert (NULL), and the checker's rules
// for their arguments.
#include <gtest/gtest.h>

#include "evaluation_test_util.h"

namespace tessil::test {
namespace {

// The result takes the common type of all result arguments, not the type of the chosen one. IF(b
// THEN 1 ELSE 2.5) gives Float 1, and a Date chosen against a Timestamp comes out as a Timestamp
// at midnight.
TEST(ConditionalFunctions, ChooseAndConvertToTheCommonType) {
  ExpectValues({
      {"IF(i > 40 THEN 'big' ELSE 'small')", "String 'big'"},
      {"IF(n > 40, 'big', 'small')", "String 'small'"},
      {"IF(b THEN 1 ELSE 2.5)", "Float 1"},
      {"IF(i THEN s ELSE e)", "String 'abc'"},
      {"IFNULL(n THEN 'none' ELSE 'some')", "String 'none'"},
      {"IFNULL(i, 0, i)", "Integer 42"},
      {"COALESCE(n, fn, i)", "Float 42"},
      {"COALESCE(e, s)", "String 'abc'"},
      {"COALESCE(n, NULL)", "NULL"},
      {"COALESCE(dn, ts)", "Timestamp 2004-02-29 08:00"},
      {"NULLIF(i, 42)", "NULL"},
      {"NULLIF(i, 41)", "Integer 42"},
      {"NULLIF(n, n)", "NULL"},
      {"NULLIF(s, e)", "String 'abc'"},
      {"CASE WHEN i < 10 THEN 'small' WHEN i < 100 THEN 'medium' ELSE 'large' END",
       "String 'medium'"},
      {"CASE i WHEN 1 THEN 'one' WHEN 42 THEN 'answer' END", "String 'answer'"},
      {"CASE i WHEN 1 THEN 'one' END", "NULL"},
      {"CASE WHEN bf THEN d ELSE ts END", "Timestamp 2004-02-29 08:00"},
      {"CASE WHEN b THEN d ELSE ts END", "Timestamp 2004-02-29 00:00"},
  });
}

TEST(Cast, ConvertsOrGivesNull) {
  ExpectValues({
      {"CAST('abc' AS INTEGER)", "NULL"},
      {"CAST(1.99 AS INTEGER)", "Integer 1"},
      {"CAST(-1.99 AS INTEGER)", "Integer -1"},
      {"CAST(TRUE AS VARCHAR(5))", "String 'True'"},
      {"CAST(3000000000 AS INTEGER)", "NULL"},
      {"CAST(l AS INTEGER)", "NULL"},
      {"CAST(' 42 ' AS SMALLINT)", "SmallInt 42"},
      {"CAST('70000' AS SMALLINT)", "NULL"},
      {"CAST('-1' AS WORD)", "NULL"},
      {"CAST('9223372036854775807' AS LARGEINT)", "LargeInt 9223372036854775807"},
      {"CAST('9223372036854775808' AS LARGEINT)", "NULL"},
      {"CAST('2004-02-30' AS DATE)", "NULL"},
      {"CAST('2004-02-29' AS DATE)", "Date 2004-02-29"},
      {"CAST(d AS VARCHAR(10))", "String '2004-02-29'"},
      {"CAST(d AS VARCHAR(5))", "NULL"},
      {"CAST(i AS VARCHAR(1))", "NULL"},
      {"CAST('abcdef' AS VARCHAR(3))", "String 'abc'"},
      {"CAST(u AS VARCHAR(3))", "String 'Gr'"},
      {"CAST(t AS VARCHAR(20))", "String '12:30:15.250'"},
      {"CAST(ts AS VARCHAR(30))", "String '2004-02-29 08:00'"},
      {"CAST('12:00 PM' AS TIME)", "Time 12:00"},
      {"CAST('12:00 am' AS TIME)", "Time 00:00"},
      {"CAST('1:05:07.5 pm' AS TIME)", "Time 13:05:07.500"},
      {"CAST('13:00 PM' AS TIME)", "NULL"},
      {"CAST(d AS TIMESTAMP)", "Timestamp 2004-02-29 00:00"},
      {"CAST(ts AS DATE)", "Date 2004-02-29"},
      {"CAST(ts AS TIME)", "Time 08:00"},
      {"CAST(t AS TIMESTAMP)", "Timestamp 0000-12-31 12:30:15.250"},
      {"CAST('true' AS BOOLEAN)", "TRUE"},
      {"CAST('yes' AS BOOLEAN)", "NULL"},
      {"CAST(0 AS BOOLEAN)", "FALSE"},
      {"CAST(b AS INTEGER)", "Integer 1"},
      {"CAST(f AS VARCHAR(10))", "String '2.5'"},
      {"CAST(1e20 AS VARCHAR(10))", "String '1e+20'"},
      {"CAST(bcd AS VARCHAR(10))", "String '123.45'"},
      {"CAST(bcd AS INTEGER)", "Integer 123"},
      {"CAST(2.5 AS DECIMAL(10,2))", "BCD 2.50"},
      {"CAST('1.005' AS DECIMAL(10,2))", "BCD 1.01"},
      {"CAST('-0.005' AS NUMERIC(5,2))", "BCD -0.01"},
      {"CAST(1e300 AS DECIMAL(10,2))", "NULL"},
      {"CAST(i AS FLOAT)", "Float 42"},
      {"CAST(c AS MONEY)", "Float 10.25"},
      {"CAST(NULL AS INTEGER)", "NULL"},
      {"CAST(m AS VARCHAR(4))", "String 'memo'"},
  });
}

// Argument-type messages list every accepted type and end with the offending text and the 'in SQL
// statement' context, while the NULL, length and scale rules have no context. Length must be a
// constant integer from 1 to 512 and scale from 0 to 4, and each conditional needs at least one
// non-NULL result.
TEST(ConditionalFunctions, ArgumentRules) {
  TTestHost host(SampleRecord());
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"IF(i > 1 THEN NULL ELSE NULL)",
       "At least one of the IF expression arguments must be a non-NULL value"},
      {"IFNULL(i, NULL, NULL)",
       "At least one of the IFNULL expression arguments must be a non-NULL value"},
      {"COALESCE(NULL, NULL)",
       "At least one of the COALESCE expression arguments must be a non-NULL value"},
      {"NULLIF(NULL, NULL)",
       "At least one of the NULLIF expression arguments must be a non-NULL value"},
      {"CASE WHEN b THEN NULL END",
       "At least one of the CASE..THEN expression arguments must be a non-NULL value"},
      {"COALESCE(s, i)",
       "Expected NULL, String, FixedChar, GUID, Memo, Graphic, or BLOB expression but instead "
       "found i in SQL statement"},
      {"IF(s THEN 1 ELSE 2)",
       "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression but "
       "instead found s in SQL statement"},
      {"CASE WHEN d THEN 1 END",
       "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression but "
       "instead found d in SQL statement"},
      {"CAST(i AS VARCHAR(0))",
       "Length argument must be greater than 0 and less than or equal to 512"},
      {"CAST(i AS VARCHAR(513))",
       "Length argument must be greater than 0 and less than or equal to 512"},
      {"CAST(i AS BYTES(600))",
       "Length argument must be greater than 0 and less than or equal to 512"},
      {"CAST(i AS DECIMAL(10,5))",
       "Scale argument must be an integer less than or equal to 4 but greater than or equal to "
       "0"},
      {"CAST(i AS VARCHAR(n))", "Expected constant value but instead found n in SQL statement"},
      {"CAST(i AS VARCHAR('5'))",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead "
       "found '5' in SQL statement"},
      {"CAST(d AS INTEGER)",
       "Expected NULL, String, FixedChar, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, "
       "Integer, LargeInt, Currency, Float, or BCD expression but instead found d in SQL "
       "statement"},
      {"CAST(f AS DATE)",
       "Expected NULL, String, FixedChar, Bytes, VarBytes, Date, or Timestamp expression but "
       "instead found f in SQL statement"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CheckFailure(c.text, host), c.message);
  }
}

// String targets get one extra byte for the terminator, so VARCHAR(10) is 11 and CHAR(3) is 4,
// while BYTES(16) is exactly 16. DECIMAL and NUMERIC take 34 bytes with the given scale,
// defaulting to 0. FLOAT ignores its length and scale, staying 8 bytes with scale 0.
TEST(Cast, TargetSizesAndScales) {
  TTestHost host(SampleRecord());
  const struct {
    const char* text;
    uint8_t type;
    uint32_t size;
    uint8_t scale;
  } cases[] = {
      {"CAST(i AS VARCHAR(10))", kTypeString, 11, 0}, {"CAST(i AS CHAR(3))", kTypeString, 4, 0},
      {"CAST(s AS GUID)", kTypeString, 39, 0},        {"CAST(i AS DECIMAL(10,2))", kTypeBcd, 34, 2},
      {"CAST(i AS NUMERIC)", kTypeBcd, 34, 0},        {"CAST(i AS FLOAT(10,2))", kTypeFloat, 8, 0},
      {"CAST(s AS BYTES(16))", kTypeBytes, 16, 0},    {"CAST(s AS MEMO)", kTypeBlob, 8, 0},
      {"CAST(s AS TIMESTAMP)", kTypeTimestamp, 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto tree = CheckedTree(c.text, host);
    EXPECT_EQ(tree->data_type, c.type);
    EXPECT_EQ(tree->size, c.size);
    EXPECT_EQ(tree->scale, c.scale);
  }
}

}  // namespace
}  // namespace tessil::test
