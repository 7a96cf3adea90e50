// Malformed expressions: each fails with its exact message, line and column,
// and the parser stays usable afterwards.
#include <gtest/gtest.h>

#include <string>

#include "expr_test_util.h"

namespace tessil::test {
namespace {

// Runs malformed and forbidden expression texts through the parser and compares each failure's
// code, detail text, line and column. It then checks the message built from a filter error
// context, the line and column offsets given to SetText, and limits on nesting depth, message
// length and CASE size. FailureOf parses a text and returns what the thrown error carried. Several
// tests reuse one parser after a failure to show that a throw leaves it ready for the next text.
struct ErrorCase {
  std::string text;
  const char* detail;  // without " in <description>"
  uint32_t line;
  uint32_t column;
};

TEST(ParseError, MalformedInputsGiveMessageLineAndColumn) {
  // An unclosed quote or bracket reports the position of its opening character with a shortened
  // echo, 'abc for 'abcd. An unclosed comment reports column 22, just past the 21-character text.
  const ErrorCase cases[] = {
      {"a = ", "Missing expression", 1, 5},
      {"(a = 1", "Missing ) in", 1, 7},
      {"a = 'abcd", "Expected ' but instead found 'abc", 1, 5},
      {"a = '", "Expected ' but instead found ", 1, 5},
      {"a = 'ab\nc'", "Expected ' but instead found 'a", 1, 5},
      {"a = [abc", "Expected ] but instead found [ab", 1, 5},
      {"x\n  = \"ab\r\n\"", "Expected \" but instead found \"a", 2, 5},
      {"a = 1 /* never closed", "Missing /", 1, 22},
      {"a = #", "Expected character constant but instead found #", 1, 5},
      {"a = #256", "Expected character constant but instead found #256", 1, 5},
      {"a = 1.2.3", "Expected numeric expression but instead found 1.2.3", 1, 5},
      {"a = 1e", "Expected numeric expression but instead found 1e", 1, 5},
      {"a = 1e999", "Expected numeric expression but instead found 1e999", 1, 5},
      {"a IS b", "Expected NULL or NOT but instead found b", 1, 6},
      {"a IS NOT b", "Expected NULL but instead found b", 1, 10},
      {"a NOT = 1", "Expected expression but instead found =", 1, 7},
      {"a NOT", "Missing expression", 1, 6},
      {"a BETWEEN 1 OR 2", "Expected AND but instead found OR", 1, 13},
      {"a IN 1", "Expected ( but instead found 1", 1, 6},
      {"a IN (1, 2", "Missing )", 1, 11},
      {"a = 1 b", "Expected end of expression but instead found b", 1, 7},
      {"a | b", "Expected | but instead found b", 1, 5},
      {"t.+", "Expected identifier but instead found +", 1, 3},
      {"t.5", "Expected end of expression but instead found .5", 1, 2},
      {"a = 1\r\nAND\n  b = )", "Expected expression but instead found )", 3, 7},
      {"-- comment\n/* two\nlines */ a = ]", "Expected expression but instead found ]", 3, 14},
      {"a = b\xFF", "Expected end of expression but instead found \xFF", 1, 6},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    TExpressionParser parser;
    const TParseFailure failure = FailureOf(parser, c.text, kAllOptions);
    EXPECT_EQ(failure.code, TESSIL_SQLPARSE);
    // Details ending in " in" already carry the word, so only a space is added: "Missing ) in"
    // becomes "Missing ) in SQL statement", while "Missing expression" gets " in ".
    const std::string in = std::string(c.detail).ends_with(" in") ? " " : " in ";
    EXPECT_EQ(failure.detail, std::string(c.detail) + in + "SQL statement");
    EXPECT_EQ(failure.line, c.line);
    EXPECT_EQ(failure.column, c.column);
  }
}

TEST(ParseError, ForbiddenConstructsPointAtTheirWords) {
  const ErrorCase cases[] = {
      {"a LIKE 'x'", "Invalid expression LIKE found", 1, 3},
      {"a NOT LIKE 'x'", "Invalid expression NOT LIKE found", 1, 3},
      {"a = 1 AND b IS NOT NULL", "Invalid expression IS NOT NULL found", 1, 13},
      {"a IS\n NULL", "Invalid expression IS\n NULL found", 1, 3},
      {"a = ?", "Invalid expression ? found", 1, 5},
      {"SUM(a)", "Invalid expression SUM found", 1, 1},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    TExpressionParser parser;
    // Default options forbid LIKE, IS NULL, parameters and aggregates. The detail repeats the
    // construct's source text, line break included, and the column is that of its first word.
    const TParseFailure failure = FailureOf(parser, c.text, TParseOptions{});
    EXPECT_EQ(failure.detail, std::string(c.detail) + " in SQL statement");
    EXPECT_EQ(failure.line, c.line);
    EXPECT_EQ(failure.column, c.column);
  }
}

TEST(ParseError, FilterContextFormatsTheFilterMessage) {
  TExpressionParser parser;
  // The context gives the error code, the description used in place of "SQL statement", and the
  // database and table named in the message.
  parser.SetErrorContext({TESSIL_INVALIDFILTER, "filter expression", "kb", "Topic"});
  // The filter options accept LIKE, yet the ? below is still refused.
  EXPECT_NE(parser.ParseText("Name LIKE 'A*'", kFilterOptions), nullptr);
  try {
    parser.ParseText("Name LIKE ?", kFilterOptions);
    FAIL() << "parsed";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_INVALIDFILTER);
    EXPECT_EQ(error.Message(),
              "Engine Error # 10051 Filter error for the table 'Topic' - Invalid expression ? "
              "found in filter expression at line 1, column 11");
    EXPECT_EQ(error.ErrorDatabase(), "kb");
  }
  // A failed parse leaves the parser ready for the next text.
  EXPECT_EQ(Shape(parser.ParseText("a = 1", kFilterOptions).get()), "(= a 1)");
}

TEST(ParseError, SqlMessageAndColumnBase) {
  TExpressionParser parser;
  parser.SetText("a = (1\n, 2)", 4, 10);
  parser.NextToken();
  try {
    parser.ParseCondition(kAllOptions);
    FAIL() << "parsed";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.Message(),
              "Engine Error # 11949 SQL parsing error - Expected ) but instead found , in SQL "
              "statement at line 5, column 1");
  }
  parser.SetText("a = )", 4, 10);
  parser.NextToken();
  EXPECT_THROW(parser.ParseCondition(kAllOptions), ETESSILEngineError);
  // After the throw above, an empty text fails at column 1, so no offset from SetText carries
  // over.
  const TParseFailure failure = FailureOf(parser, "", kAllOptions);
  EXPECT_EQ(failure.detail, "Missing expression in SQL statement");
  EXPECT_EQ(failure.column, 1u);
}

TEST(ParseError, NestingIsBoundedWithoutCrashing) {
  // Depth, not size, is bounded. 300 nested parentheses, a chain of 5000 additions and 3000 nested
  // negations all fail with the nesting message, while a 5001-item IN list and 500 ORs parse.
  const std::string deep = std::string(300, '(') + "a" + std::string(300, ')');
  std::string chain = "a";
  for (int i = 0; i < 5000; ++i)
    chain += " + a";
  std::string signs = "NOT a = ";
  for (int i = 0; i < 3000; ++i)
    signs += "(-";
  for (const std::string& text : {deep, chain, signs}) {
    TExpressionParser parser;
    const TParseFailure failure = FailureOf(parser, text, kAllOptions);
    EXPECT_EQ(failure.detail, "Expression nested too deeply in SQL statement");
  }
  std::string wide = "a IN (0";
  for (int i = 1; i < 5000; ++i)
    wide += ", " + std::to_string(i);
  EXPECT_EQ(ParseSql(wide + ")")->args.size(), 5001u);
  std::string fine = "a";
  for (int i = 0; i < 500; ++i)
    fine += " OR a";
  EXPECT_NE(ParseSql(fine), nullptr);
}

TEST(ParseError, LongMessagesAreCutToAShortString) {
  TExpressionParser parser;
  // The 401-digit number makes the echoed detail long, and the detail is cut to 255 characters.
  const TParseFailure failure = FailureOf(parser, "a = 1" + std::string(400, '0'), kAllOptions);
  EXPECT_TRUE(failure.detail.starts_with("Expected numeric expression but instead found 1000"));
  EXPECT_EQ(failure.detail.size(), 255u);
}

TEST(ParseError, CaseOperandCopiesAreBounded) {
  // An operand of 201 terms combined with 300 WHEN arms must be refused as too complex.
  std::string operand = "a";
  for (int i = 0; i < 200; ++i)
    operand += " + a";
  std::string text = "CASE " + operand;
  for (int i = 0; i < 300; ++i)
    text += " WHEN 1 THEN 1";
  TExpressionParser parser;
  EXPECT_EQ(FailureOf(parser, text + " END", kAllOptions).detail,
            "Expression too complex in SQL statement");
}

}  // namespace
}  // namespace tessil::test
