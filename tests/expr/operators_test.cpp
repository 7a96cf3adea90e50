// Arithmetic, comparisons across types, NULL rules, IN, BETWEEN and the
// logical operators over the sample record.
#include <gtest/gtest.h>

#include "evaluation_test_util.h"

namespace tessil::test {
namespace {

// Checks evaluation and type checking over the sample record by pairing expression texts with
// expected results. ExpectValues compares each result's type and value text. CheckedTree exposes
// the checked tree's type fields and shape, and CheckFailure returns the exact rejection message.
// The last tests call Evaluate directly: it needs a record and a host to load columns, loads the
// right operand of AND or OR first, and can be run again on one tree after the host's record is
// replaced.
TEST(Arithmetic, ResultTypesAndValues) {
  // Dividing two integers with / yields Float (7 / 2 is 3.5), and MOD keeps the dividend's sign.
  // SmallInt and Word sums widen to Integer. BCD stays BCD at scale 2 with integers but becomes
  // Float with a float literal: 123.45 * 123.45 = 15239.9025 shows as 15239.90.
  ExpectValues({
      {"7 / 2", "Float 3.5"},
      {"-7 MOD 2", "Integer -1"},
      {"si + si", "Integer 600"},
      {"w + 1", "Integer 65536"},
      {"l * 2", "LargeInt 10000000000"},
      {"l MOD 7", "LargeInt 2"},
      {"i + 0.5", "Float 42.5"},
      {"i - f", "Float 39.5"},
      {"ai * 2", "Integer 18"},
      {"bcd + 1", "BCD 124.45"},
      {"bcd * bcd", "BCD 15239.90"},
      {"bcd / 3", "BCD 41.15"},
      {"bcd - bcd", "BCD 0"},
      {"bcd + 0.5", "Float 123.95"},
      {"0.5 - bcd", "Float -122.95"},
      {"bcd * 0.5", "Float 61.725"},
      {"bcd / 2.0", "Float 61.725"},
      {"c + 1", "Float 11.25"},
      {"1e308 * 10", "Float inf"},
      {"-i", "Integer -42"},
      {"-si", "SmallInt -300"},
      {"+f", "Float 2.5"},
      {"-bcd", "BCD -123.45"},
      {"'ab' + e", "String 'ab'"},
      {"'ab' + ''", "String 'ab'"},
      {"e + 'ab'", "String 'ab'"},
  });
}

TEST(Arithmetic, NullsZeroDivisorsAndOverflow) {
  // A NULL operand, a zero divisor, 0.0 / 0.0 and any result outside its type give NULL rather
  // than an error. For example, 65536 * 65536 is 2^32, past 32-bit Integer, and l * l * l * l with
  // l = 5000000000 passes LargeInt.
  ExpectValues({
      {"i + n", "NULL"},
      {"1 + NULL", "NULL"},
      {"'ab' + NULL", "NULL"},
      {"7 MOD 0", "NULL"},
      {"7 / 0", "NULL"},
      {"0.0 / 0.0", "NULL"},
      {"bcd / 0", "NULL"},
      {"2147483647 + 1", "NULL"},
      {"-2147483647 - 2", "NULL"},
      {"65536 * 65536", "NULL"},
      {"9223372036854775807 + 1", "NULL"},
      {"l * l * l * l", "NULL"},
      {"-(-2147483647 - 1)", "NULL"},
      {"-w", "NULL"},
      {"bcd * 100000000000000", "NULL"},
  });
}

// The smallest and largest value of each type, and one step beyond.
TEST(Arithmetic, ExtremeValuesOfEachType) {
  // Stepping past the range of SmallInt or Word widens to Integer, but negating SmallInt -32768 is
  // NULL. Integer -2147483648 / -1 does not overflow because / is real division. As a double,
  // 9223372036854775807.0 rounds to 2^63, so it is not equal to the LargeInt maximum.
  ExpectValues({
      {"CAST(-32768 AS SMALLINT) - 1", "Integer -32769"},
      {"-CAST(-32768 AS SMALLINT)", "NULL"},
      {"-CAST(32767 AS SMALLINT)", "SmallInt -32767"},
      {"CAST(0 AS WORD) - 1", "Integer -1"},
      {"CAST(65535 AS WORD) * 32768", "Integer 2147450880"},
      {"-2147483647 - 1", "Integer -2147483648"},
      {"(-2147483647 - 1) / -1", "Float 2147483648"},
      {"(-2147483647 - 1) MOD -1", "Integer 0"},
      {"-9223372036854775807 - 1 < 9223372036854775807", "TRUE"},
      {"(-9223372036854775807 - 1) * -1", "NULL"},
      {"9223372036854775807 = 9223372036854775807.0", "FALSE"},
      {"1.7976931348623157e308 > 1e308", "TRUE"},
      {"2.2250738585072014e-308 > 0", "TRUE"},
      {"CAST(1.7976931348623157e308 AS LARGEINT)", "NULL"},
      {"CAST('922337203685477.5807' AS DECIMAL(20,4))", "BCD 922337203685477.5807"},
      {"CAST('922337203685477.5807' AS DECIMAL(20,4)) + CAST(0.0001 AS DECIMAL(5,4))", "NULL"},
      {"CAST('-922337203685477.5808' AS DECIMAL(20,4)) < 0", "TRUE"},
  });
}

TEST(Arithmetic, TypesTheCheckerGives) {
  TTestHost host(SampleRecord());
  // Expected root attributes: data type, sub type, size in bytes and scale. d + i stays Date, d -
  // d is Integer and ts - d is Float. c * 2 keeps the Currency sub type, and adding NULL leaves
  // Integer.
  const struct {
    const char* text;
    uint8_t type;
    uint8_t sub_type;
    uint32_t size;
    uint8_t scale;
  } cases[] = {
      {"si + si", kTypeInteger, 0, 4, 0},  {"1 + 2.5", kTypeFloat, 0, 8, 0},
      {"d + i", kTypeDate, 0, 4, 0},       {"d - d", kTypeInteger, 0, 4, 0},
      {"ts - d", kTypeFloat, 0, 8, 0},     {"c * 2", kTypeFloat, kSubTypeCurrency, 8, 0},
      {"bcd * 2", kTypeBcd, 0, 34, 2},     {"s + m", kTypeBlob, kSubTypeMemo, 8, 0},
      {"s + 'xy'", kTypeString, 0, 43, 0}, {"l + i", kTypeLargeInt, 0, 8, 0},
      {"i MOD si", kTypeInteger, 0, 4, 0}, {"i + NULL", kTypeInteger, 0, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto tree = CheckedTree(c.text, host);
    EXPECT_EQ(tree->data_type, c.type);
    EXPECT_EQ(tree->sub_type, c.sub_type);
    EXPECT_EQ(tree->size, c.size);
    EXPECT_EQ(tree->scale, c.scale);
  }
  // The message lists the types the operand could have been. With text on the left, + takes only
  // text-like types, so the literal 1 is the token reported.
  EXPECT_EQ(CheckFailure("'abc' + 1", host),
            "Expected NULL, String, FixedChar, GUID, Memo, Graphic, or BLOB expression but "
            "instead found 1 in SQL statement");
  EXPECT_EQ(CheckFailure("b + 1", host),
            "Expected NULL, String, FixedChar, GUID, SmallInt, Word, AutoInc, Integer, LargeInt, "
            "Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, or BLOB expression but "
            "instead found b in SQL statement");
  // MOD takes integer types only, so the Float column f is refused, just as unary minus below
  // refuses the text column s.
  EXPECT_EQ(CheckFailure("f MOD 2", host),
            "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead "
            "found f in SQL statement");
  EXPECT_EQ(CheckFailure("-s", host),
            "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD "
            "expression but instead found s in SQL statement");
}

TEST(Comparisons, AcrossTypes) {
  // b is TRUE and equals both 1 and 5, and i (42) equals TRUE, so any nonzero number matches TRUE.
  // Text comparison is case-sensitive, and a prefix sorts first ('abc' < 'abcd'). d differs from
  // ts until the cast drops the 08:00 that ts carries.
  ExpectValues({
      {"i = 42.0", "TRUE"},
      {"i = 42.5", "FALSE"},
      {"l > i", "TRUE"},
      {"si < w", "TRUE"},
      {"l = 5000000000.0", "TRUE"},
      {"bcd = 123.45", "TRUE"},
      {"bcd > 123", "TRUE"},
      {"bcd = 12345 / 100", "TRUE"},
      {"bcd < l", "TRUE"},
      {"b = 1", "TRUE"},
      {"b = 5", "TRUE"},
      {"bf = 0", "TRUE"},
      {"b <> bf", "TRUE"},
      {"i = TRUE", "TRUE"},
      {"d = ts", "FALSE"},
      {"d < ts", "TRUE"},
      {"d = CAST(ts AS DATE)", "TRUE"},
      {"t > '12:00'", "TRUE"},
      {"ts = '2004-02-29 08:00'", "TRUE"},
      {"s = 'abc'", "TRUE"},
      {"s < 'abd'", "TRUE"},
      {"s < 'abcd'", "TRUE"},
      {"s = 'ABC'", "FALSE"},
      {"pad = 'ab  '", "TRUE"},
      {"m = 'memo text'", "TRUE"},
      {"by = by", "TRUE"},
      {"by <> CAST('x' AS BYTES(4))", "TRUE"},
  });
}

TEST(Comparisons, NullRules) {
  // Two NULLs are equal, a value is unequal to NULL, and no comparison here returns NULL. Ordering
  // against the NULL number n is FALSE, even for n <= n, so NOT makes it TRUE, while the empty
  // text e sorts below 'a'.
  ExpectValues({
      {"NULL = NULL", "TRUE"},
      {"n = NULL", "TRUE"},
      {"e = NULL", "TRUE"},
      {"i = NULL", "FALSE"},
      {"i <> NULL", "TRUE"},
      {"n = n", "TRUE"},
      {"n <> i", "TRUE"},
      {"'a' > e", "TRUE"},
      {"e < 'a'", "TRUE"},
      {"e >= e", "TRUE"},
      {"5 > n", "FALSE"},
      {"n < 5", "FALSE"},
      {"n <= n", "FALSE"},
      {"NOT n > 1", "TRUE"},
      {"n IN (1, NULL)", "TRUE"},
      {"n IN (1, 2)", "FALSE"},
      {"n NOT IN (1, 2)", "TRUE"},
      {"n BETWEEN 1 AND 2", "FALSE"},
      {"n NOT BETWEEN 1 AND 2", "TRUE"},
      {"n > 1 OR i > 1", "TRUE"},
      {"n > 1 AND i > 1", "FALSE"},
  });
}

TEST(Comparisons, InAndBetween) {
  // BETWEEN needs ascending bounds: 42 BETWEEN 50 AND 40 is FALSE. Text literals are read as dates
  // when the left side is the Date d.
  ExpectValues({
      {"i IN (1, 42)", "TRUE"},
      {"i IN (1, 2)", "FALSE"},
      {"i NOT IN (1, 2)", "TRUE"},
      {"i IN (42.0)", "TRUE"},
      {"s IN ('x', 'abc')", "TRUE"},
      {"d IN ('2004-02-28', '2004-02-29')", "TRUE"},
      {"i BETWEEN 40 AND 50", "TRUE"},
      {"i BETWEEN 50 AND 40", "FALSE"},
      {"i NOT BETWEEN 40 AND 50", "FALSE"},
      {"s BETWEEN 'abc' AND 'abd'", "TRUE"},
      {"d BETWEEN '2004-01-01' AND '2004-12-31'", "TRUE"},
  });
}

TEST(Comparisons, TypesMustMatch) {
  TTestHost host(SampleRecord());
  EXPECT_EQ(CheckFailure("s = 1", host),
            "Expected NULL, String, FixedChar, GUID, Memo, Graphic, or BLOB expression but "
            "instead found 1 in SQL statement");
  EXPECT_EQ(CheckFailure("b < TRUE", host),
            "Expected NULL, String, FixedChar, GUID, SmallInt, Word, AutoInc, Integer, LargeInt, "
            "Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, or BLOB expression but "
            "instead found b in SQL statement");
  // Time compares only with Time or NULL, so the Date d is refused.
  EXPECT_EQ(CheckFailure("t = d", host),
            "Expected NULL, or Time expression but instead found d in SQL statement");
  EXPECT_EQ(CheckFailure("i IN (1, 'x')", host),
            "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, "
            "or BCD expression but instead found 'x' in SQL statement");
  EXPECT_EQ(CheckFailure("i LIKE 'x'", host),
            "Expected NULL, String, FixedChar, GUID, or Memo expression but instead found i in "
            "SQL statement");
  // An unknown name fails as a missing column rather than as a type mismatch.
  EXPECT_EQ(CheckFailure("x = 1", host),
            "Expected column name but instead found x in SQL statement");
}

TEST(Conditions, BareValuesBecomeComparisonsWithTrue) {
  TTestHost host(SampleRecord());
  // The true flag turns each bare value, including the one under NOT, into a comparison with TRUE.
  // All three parts hold for the sample record.
  auto tree = CheckedTree("b AND NOT bf AND i", host, true);
  EXPECT_EQ(Shape(tree.get()), "(AND (AND (= b TRUE) (NOT (= bf TRUE))) (= i TRUE))");
  Evaluate(*tree, &host.Record(), &host, 0);
  EXPECT_EQ(ValueText(*tree), "TRUE");
  auto root = CheckedTree("bf", host, true);
  EXPECT_EQ(Shape(root.get()), "(= bf TRUE)");
  // The inserted = node must become the parent of the original operand.
  EXPECT_EQ(root->left->parent, root.get());
  // Only Boolean and integer types can be wrapped, so the text column s is refused.
  EXPECT_EQ(CheckFailure("s AND b", host, true),
            "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression but "
            "instead found s in SQL statement");
}

TEST(Evaluation, ColumnsNeedAHost) {
  TTestHost host(SampleRecord());
  auto tree = CheckedTree("i + 1", host);
  try {
    // Without a record and a host the column i cannot be loaded, so evaluation throws instead of
    // producing a value.
    Evaluate(*tree, nullptr, nullptr, 0);
    FAIL() << "no error";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_SQLPARSE);
    EXPECT_EQ(error.ErrorDetail(), "Internal error: Column \"i\" specified illegally");
  }
}

// The right operand of AND and OR goes first; the left one is not evaluated
// when the right one decides.
TEST(Evaluation, LogicalOperatorsSkipTheLeftOperand) {
  struct TCountingHost : TTestHost {
    using TTestHost::TTestHost;
    // Logs each column name before the normal load, so the test can see which operands were
    // evaluated.
    void LoadColumn(const void* record, TExpToken& column) override {
      loads.push_back(column.column_name);
      TTestHost::LoadColumn(record, column);
    }
    std::vector<std::string> loads;
  };
  TCountingHost host(SampleRecord());
  auto conjunction = CheckedTree("i > 1 AND bf", host, true);
  Evaluate(*conjunction, &host.Record(), &host, 0);
  auto disjunction = CheckedTree("i > 1 OR b", host, true);
  Evaluate(*disjunction, &host.Record(), &host, 0);
  // bf is FALSE, which decides the AND, and b is TRUE, which decides the OR. So i is never loaded,
  // and the log holds exactly bf then b.
  EXPECT_EQ(host.loads, (std::vector<std::string>{"bf", "b"}));
}

// A tree is evaluated again and again with other records in the same buffers.
TEST(Evaluation, RepeatedEvaluationFollowsTheRecord) {
  TTestHost host({TextField("s", "x"), IntegerField("i", 1)});
  // The tree is checked once; the loop below swaps only the record's contents.
  auto tree = CheckedTree("s + '-' + CAST(i * 2 AS VARCHAR(10))", host);
  const struct {
    std::optional<std::string> text;
    std::optional<int64_t> number;
    const char* value;
  } rows[] = {
      {"a", 1, "String 'a-2'"},
      {std::nullopt, 21, "String '-42'"},
      {"long text", std::nullopt, "String 'long text-'"},
      {"", 5, "String '-10'"},
  };
  for (const auto& row : rows) {
    // nullopt makes a field NULL. A NULL s adds nothing ('-42' for i = 21), a NULL i makes the
    // CAST add nothing ('long text-'), and the empty s acts like NULL.
    host.Record() = {TextField("s", row.text), IntegerField("i", row.number)};
    Evaluate(*tree, &host.Record(), &host, 0);
    EXPECT_EQ(ValueText(*tree), row.value);
  }
}

}  // namespace
}  // namespace tessil::test
