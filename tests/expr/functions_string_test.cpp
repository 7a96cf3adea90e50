// The string functions over the sample record: results, NULL arguments,
// empty results (NULL), multi-byte UTF-8 text (counted in characters) and
// the limits on computed sizes.
#include <gtest/gtest.h>

#include "evaluation_test_util.h"

namespace tessil::test {
namespace {

// u holds "Grüße": five characters in seven bytes.
TEST(StringFunctions, ResultsOfEachFunction) {
  // SUBSTRING counts characters from 1. A start at or before 1 (0 or -5) begins at the first
  // character without shortening the length, and a length past the end stops at the end. REPLACE
  // works left to right on matches that do not overlap, so 'aa' in 'aaa' is replaced once; it is
  // case-sensitive, and replacing with e deletes. POS and OCCURS count in characters and in
  // matches that do not overlap. TRIM(LEADING 'xy' ...) strips the run of x and keeps the y.
  // LENGTH counts the blanks that RTRIM removes from pad.
  ExpectValues({
      {"UPPER(s)", "String 'ABC'"},
      {"LCASE('MiXeD')", "String 'mixed'"},
      {"UPPER(u)",
       "String 'GR\xC3\xBC\xC3\x9F"
       "E'"},  // locale 0 maps ASCII letters only
      {"LOWER(m)", "String 'memo text'"},
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", "String 'bcd'"},
      {"SUBSTRING('abcdef' FROM 0 FOR 2)", "String 'ab'"},
      {"SUBSTRING('abcdef', -5, 1)", "String 'a'"},
      {"SUBSTRING('abcdef' FROM 4)", "String 'def'"},
      {"SUBSTRING(u FROM 3 FOR 2)", "String '\xC3\xBC\xC3\x9F'"},
      {"SUBSTRING('abc' FROM 2 FOR 100)", "String 'bc'"},
      {"REPLACE('a' WITH 'xy' IN 'banana')", "String 'bxynxynxy'"},
      {"REPLACE('aa' WITH 'b' IN 'aaa')", "String 'ba'"},
      {"REPLACE('A' WITH 'x' IN 'banana')", "String 'banana'"},
      {"REPLACE('n' WITH e IN 'banana')", "String 'baaa'"},
      {"REPLACE('\xC3\x9F' WITH 'ss' IN u)", "String 'Gr\xC3\xBCsse'"},
      {"POS('n' IN 'banana')", "Integer 3"},
      {"POSITION('z', 'banana')", "Integer 0"},
      {"POS('\xC3\x9F' IN u)", "Integer 4"},
      {"OCCURS('an' IN 'banana')", "Integer 2"},
      {"OCCURS('aa' IN 'aaaa')", "Integer 2"},
      {"LTRIM('  ab  ')", "String 'ab  '"},
      {"RTRIM('  ab  ')", "String '  ab'"},
      {"ALLTRIM('  ab  ')", "String 'ab'"},
      {"TRIM(BOTH 'x' FROM 'xxabxx')", "String 'ab'"},
      {"TRIM(LEADING 'xy' FROM 'xxyab')", "String 'yab'"},
      {"TRIM(TRAILING '\xC3\xBC' FROM 'a\xC3\xBC\xC3\xBC')", "String 'a'"},
      {"RTRIM(pad)", "String 'ab'"},
      {"LENGTH(u)", "Integer 5"},
      {"LENGTH(pad)", "Integer 4"},
      {"LEFT('abcdef' FOR 2)", "String 'ab'"},
      {"RIGHT('abcdef', 2)", "String 'ef'"},
      {"LEFT('ab' FOR 5)", "String 'ab'"},
      {"RIGHT(u FOR 2)",
       "String '\xC3\x9F"
       "e'"},
      {"REPEAT('ab' FOR 3)", "String 'ababab'"},
      {"REPEAT(u FOR 2)",
       "String 'Gr\xC3\xBC\xC3\x9F"
       "eGr\xC3\xBC\xC3\x9F"
       "e'"},
      {"CONCAT('ab' WITH 'cd')", "String 'abcd'"},
      {"CONCAT(s, e)", "String 'abc'"},
      {"CONCAT(s, m)", "BLOB 'abcmemo text'"},
      {"s + '-' || u",
       "String 'abc-Gr\xC3\xBC\xC3\x9F"
       "e'"},
  });
}

// An empty result is NULL, and so are bounds that select nothing: a start past the end, or a
// length or count of zero or below. Searching in an empty text gives 0 from POS and OCCURS, but
// searching for an empty text gives NULL. LENGTH of an empty text is 0, not NULL.
TEST(StringFunctions, NullArgumentsAndEmptyResults) {
  ExpectValues({
      {"UPPER(e)", "NULL"},
      {"UPPER('')", "NULL"},
      {"SUBSTRING('abc' FROM 5)", "NULL"},
      {"SUBSTRING('abc' FROM 2 FOR -1)", "NULL"},
      {"SUBSTRING(s FROM n)", "NULL"},
      {"SUBSTRING(s FROM 1 FOR n)", "NULL"},
      {"REPLACE(e WITH 'x' IN s)", "NULL"},
      {"REPLACE('a' WITH 'x' IN e)", "NULL"},
      {"REPLACE('a' WITH '' IN 'aaa')", "NULL"},
      {"POS(e IN s)", "NULL"},
      {"POS('a' IN e)", "Integer 0"},
      {"OCCURS('a' IN e)", "Integer 0"},
      {"OCCURS(e IN s)", "NULL"},
      {"ALLTRIM('   ')", "NULL"},
      {"LTRIM(e)", "NULL"},
      {"TRIM(BOTH e FROM s)", "NULL"},
      {"LENGTH(e)", "Integer 0"},
      {"LENGTH('')", "Integer 0"},
      {"LEFT('ab' FOR 0)", "NULL"},
      {"RIGHT('ab', -1)", "NULL"},
      {"LEFT(s FOR n)", "NULL"},
      {"REPEAT('ab' FOR 0)", "NULL"},
      {"REPEAT(e FOR 3)", "NULL"},
      {"CONCAT(e, e)", "NULL"},
      {"e + e", "NULL"},
  });
}

// A computed text may not exceed 16 MiB; beyond that it is NULL, never a
// huge allocation.
TEST(StringFunctions, ComputedSizeIsLimited) {
  // 4 * 1048576 = 4194304 bytes is allowed. Four times that, 16777216, gives NULL, as does any
  // count needing more, such as 2147483647 or l.
  ExpectValues({
      {"REPEAT(s FOR 2147483647)", "NULL"},
      {"LENGTH(REPEAT('abcd' FOR 1048576))", "Integer 4194304"},
      {"REPEAT(REPEAT('abcd' FOR 1048576) FOR 4)", "NULL"},
      {"REPEAT(s FOR l)", "NULL"},
  });
}

TEST(StringFunctions, ArgumentTypesAreChecked) {
  TTestHost host(SampleRecord());
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"UPPER(5)",
       "Expected NULL, String, FixedChar, GUID, or Memo expression but instead found 5 in SQL "
       "statement"},
      {"SUBSTRING(s FROM 'a')",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead "
       "found 'a' in SQL statement"},
      {"LEFT(s FOR f)",
       "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead "
       "found f in SQL statement"},
      {"POS(i IN s)",
       "Expected NULL, String, FixedChar, GUID, or Memo expression but instead found i in SQL "
       "statement"},
  };
  // Each message names the operand that failed and the types the function accepts in that
  // position.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CheckFailure(c.text, host), c.message);
  }
}

TEST(StringFunctions, ResultSizesFollowTheArguments) {
  TTestHost host(SampleRecord());
  // The size is fixed when the tree is checked. REPEAT('ab' FOR 3) gets 7, one more than its six
  // bytes. REPEAT(s FOR i) keeps the 41 of s, since the count i comes from the record. s + pad
  // gets 51, one less than the 41 of s plus the 11 of the TRIM over pad.
  EXPECT_EQ(CheckedTree("UPPER(s)", host)->size, 41u);
  EXPECT_EQ(CheckedTree("s + pad", host)->size, 51u);
  EXPECT_EQ(CheckedTree("REPEAT('ab' FOR 3)", host)->size, 7u);
  EXPECT_EQ(CheckedTree("REPEAT(s FOR i)", host)->size, 41u);
  EXPECT_EQ(CheckedTree("TRIM(BOTH 'x' FROM pad)", host)->size, 11u);
}

}  // namespace
}  // namespace tessil::test
