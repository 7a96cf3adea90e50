/*
 * Checks function calls as the expression parser reads them. It covers the accepted argument
 * separators, the op each name or keyword selects, result types known before any column is bound,
 * the level at which arguments are read, the CASE layout and the errors for missing parts. Cases
 * run through ParseSql with all options on and compare prefix shapes, ops and error details.
 */
#include "expr/function_parser.h"

#include <gtest/gtest.h>

#include "consts/data_types.h"
#include "expr_test_util.h"

namespace tessil::test {
namespace {

TEST(FunctionParser, EveryArgumentSyntax) {
  struct Case {
    const char* text;
    const char* shape;
    TExpOp op;
  };
  // Separator keywords such as FROM, FOR, WITH, IN, TO, AS and RANGE are interchangeable with
  // commas and leave no node. The TRIM keyword picks LTrim, RTrim or AllTrim, while LTRIM, RTRIM
  // and ALLTRIM add a blank constant as the first argument. CAST keeps only its target's length
  // and scale as arguments, and EXTRACT puts its part in the op, leaving one argument.
  const Case cases[] = {
      {"SUM(a + 1)", "(SUM (+ a 1))", TExpOp::Sum},
      {"lcase(a)", "(lcase a)", TExpOp::Lower},
      {"UCASE(a)", "(UCASE a)", TExpOp::Upper},
      {"SUBSTRING(s FROM 2 FOR 3)", "(SUBSTRING s 2 3)", TExpOp::Substring},
      {"SUBSTRING(s, 2)", "(SUBSTRING s 2)", TExpOp::Substring},
      {"REPLACE('a' WITH 'b' IN s)", "(REPLACE 'a' 'b' s)", TExpOp::Replace},
      {"POSITION('a', s)", "(POSITION 'a' s)", TExpOp::Pos},
      {"OCCURS('a' IN s)", "(OCCURS 'a' s)", TExpOp::Occurs},
      {"TRIM(LEADING '0' FROM s)", "(TRIM '0' s)", TExpOp::LTrim},
      {"TRIM(trailing '0', s)", "(TRIM '0' s)", TExpOp::RTrim},
      {"TRIM(BOTH ' ' FROM s)", "(TRIM ' ' s)", TExpOp::AllTrim},
      {"LTRIM(s)", "(LTRIM ' ' s)", TExpOp::LTrim},
      {"RTRIM(s)", "(RTRIM ' ' s)", TExpOp::RTrim},
      {"ALLTRIM(s)", "(ALLTRIM ' ' s)", TExpOp::AllTrim},
      {"LENGTH(s)", "(LENGTH s)", TExpOp::Length},
      {"LEFT(s FOR 2)", "(LEFT s 2)", TExpOp::Left},
      {"RIGHT(s, 2)", "(RIGHT s 2)", TExpOp::Right},
      {"REPEAT(s FOR n)", "(REPEAT s n)", TExpOp::Repeat},
      {"CONCAT(a WITH b)", "(CONCAT a b)", TExpOp::Concat},
      {"CAST(a AS VARCHAR(10))", "(CAST a 10)", TExpOp::Cast},
      {"CAST(a = 1, DECIMAL(10, 2))", "(CAST (= a 1) 10 2)", TExpOp::Cast},
      {"EXTRACT(YEAR FROM d)", "(EXTRACT d)", TExpOp::ExtractYear},
      {"EXTRACT(msecond, d)", "(EXTRACT d)", TExpOp::ExtractMSecond},
      {"HOURSFROMMSECS(t)", "(HOURSFROMMSECS t)", TExpOp::HoursFromMSecs},
      {"ROUND(x TO 2)", "(ROUND x 2)", TExpOp::Round},
      {"ROUND(x)", "(ROUND x)", TExpOp::Round},
      {"TRUNC(x, 1)", "(TRUNC x 1)", TExpOp::Truncate},
      {"MOD(a, b)", "(MOD a b)", TExpOp::Mod},
      {"ATAN2(y, x)", "(ATAN2 y x)", TExpOp::ATan2},
      {"CEIL(x)", "(CEIL x)", TExpOp::Ceiling},
      {"POWER(x TO 2)", "(POWER x 2)", TExpOp::Power},
      {"PI", "(PI)", TExpOp::Pi},
      {"PI()", "(PI)", TExpOp::Pi},
      {"RAND", "(RAND)", TExpOp::Rand},
      {"RAND(RANGE 10)", "(RAND 10)", TExpOp::Rand},
      {"RAND(5)", "(RAND 5)", TExpOp::Rand},
      {"IF(a > 1 THEN 'x' ELSE 'y')", "(IF (> a 1) 'x' 'y')", TExpOp::If},
      {"IFNULL(a, 0, a)", "(IFNULL a 0 a)", TExpOp::IfNull},
      {"NULLIF(a, b)", "(NULLIF a b)", TExpOp::NullIf},
      {"COALESCE(a, b = 1, 3)", "(COALESCE a (= b 1) 3)", TExpOp::Coalesce},
      {"TEXTSEARCH('w' IN body)", "(TEXTSEARCH 'w' body)", TExpOp::TextSearch},
      {"TEXTOCCURS('w', body)", "(TEXTOCCURS 'w' body)", TExpOp::TextOccurs},
      {"LASTAUTOINC('t')", "(LASTAUTOINC 't')", TExpOp::LastAutoInc},
      {"IDENT_CURRENT('t')", "(IDENT_CURRENT 't')", TExpOp::IdentCurrent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto tree = ParseSql(c.text);
    EXPECT_EQ(Shape(tree.get()), c.shape);
    EXPECT_EQ(tree->op, c.op);
    EXPECT_EQ(tree->kind, TExpKind::Function);
  }
}

TEST(FunctionParser, ResultTypesKnownAtParseTime) {
  struct Case {
    const char* text;
    uint8_t type;
    uint32_t size;
  };
  // Size 0 marks a width that is not known yet. UPPER's length depends on its argument, ABS's type
  // does too, and CAST to MONEY gets Float with the currency subtype but no size.
  const Case cases[] = {
      {"UPPER(a)", kTypeString, 0},
      {"POS('a' IN s)", kTypeInteger, 4},
      {"EXTRACT(DAY FROM d)", kTypeInteger, 4},
      {"SQRT(x)", kTypeFloat, 8},
      {"FLOOR(x)", kTypeLargeInt, 8},
      {"TEXTSEARCH('w' IN b)", kTypeBoolean, 2},
      {"TEXTOCCURS('w' IN b)", kTypeWord, 2},
      {"ABS(x)", kTypeUntyped, 0},
      {"CAST(x AS MONEY)", kTypeFloat, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto tree = ParseSql(c.text);
    EXPECT_EQ(tree->data_type, c.type);
    EXPECT_EQ(tree->size, c.size);
  }
  EXPECT_EQ(ParseSql("CAST(x AS MONEY)")->sub_type, kSubTypeCurrency);
  auto blank = ParseSql("LTRIM(s)")->args[0]->ValueBytes();
  // The added blank is a String of one space plus its terminator.
  EXPECT_EQ(blank, (std::vector<uint8_t>{' ', 0}));
}

TEST(FunctionParser, ArgumentLevels) {
  // Sum-level arguments stop before a comparison, primaries before operators.
  TExpressionParser parser;
  // UPPER reads a sum-level argument, so '=' ends it. ROUND's TO operand is a primary, so a sign
  // needs parentheses, as the ROUND(x TO (-1)) case shows.
  EXPECT_EQ(FailureOf(parser, "UPPER(a = b)", kAllOptions).detail,
            "Expected ) but instead found = in SQL statement");
  EXPECT_EQ(FailureOf(parser, "ROUND(x TO -1)", kAllOptions).detail,
            "Expected expression but instead found - in SQL statement");
  EXPECT_EQ(Shape(ParseSql("ROUND(x TO (-1))").get()), "(ROUND x (- 1))");
  EXPECT_EQ(Shape(ParseSql("COALESCE(a = 1 OR b)").get()), "(COALESCE (OR (= a 1) b))");
  // A name that is a function is only a column in brackets.
  EXPECT_EQ(FailureOf(parser, "LEFT + 1", kAllOptions).detail,
            "Expected ( but instead found + in SQL statement");
}

TEST(FunctionParser, CaseHoldsConditionsAndOneResultMore) {
  auto simple = ParseSql("CASE x WHEN 1 THEN 'a' END");
  // Simple CASE repeats the operand in one equality per WHEN. The THEN holder has one more result
  // than WHEN has conditions: the ELSE value, or an untyped NULL when ELSE is absent.
  EXPECT_EQ(Shape(simple.get()), "(CASE (WHEN (= x 1)) (THEN 'a' NULL))");
  EXPECT_EQ(simple->args[0]->args.size(), 1u);
  EXPECT_EQ(simple->args[1]->args.size(), 2u);
  EXPECT_EQ(simple->args[1]->args[1]->data_type, kTypeUntyped);

  EXPECT_EQ(Shape(ParseSql("CASE a + 1 WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END").get()),
            "(CASE (WHEN (= (+ a 1) 1) (= (+ a 1) 2)) (THEN 'a' 'b' 'c'))");
  // A CASE ... END expression can be an operand of '+'.
  EXPECT_EQ(Shape(ParseSql("CASE WHEN a > 1 THEN 1 ELSE 0 END + 1").get()),
            "(+ (CASE (WHEN (> a 1)) (THEN 1 0)) 1)");
}

TEST(FunctionParser, MissingPartsNameWhatWasExpected) {
  struct Case {
    const char* text;
    const char* detail;
  };
  // Each detail lists the separators accepted at that point. DECIMAL alone is valid, but once '('
  // follows it needs both length and scale, and CHAR without '(' fails.
  const Case cases[] = {
      {"LEFT(s 2)", "Expected FOR or , but instead found 2"},
      {"CONCAT(a b)", "Expected WITH or , but instead found b"},
      {"SUBSTRING(s 1)", "Expected FROM or , but instead found 1"},
      {"POS('a' s)", "Expected IN or , but instead found s"},
      {"CAST(a VARCHAR(1))", "Expected AS or , but instead found VARCHAR"},
      {"POWER(x 2)", "Expected TO or , but instead found 2"},
      {"IF(a THEN 1 2)", "Expected ELSE or , but instead found 2"},
      {"IFNULL(a 1, 2)", "Expected THEN or , but instead found 1"},
      {"NULLIF(a b)", "Expected , but instead found b"},
      {"MOD(a b)", "Expected , but instead found b"},
      {"TRIM(s)", "Expected LEADING, TRAILING, or BOTH but instead found s"},
      {"EXTRACT(CENTURY FROM d)",
       "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND "
       "but instead found CENTURY"},
      {"CAST(a AS TEXT)", "Expected SQL data type but instead found TEXT"},
      {"CAST(a AS CHAR)", "Expected ( but instead found )"},
      {"CAST(a AS DECIMAL(10))", "Expected , but instead found )"},
      {"CASE a THEN 1 END", "Expected WHEN but instead found THEN"},
      {"CASE WHEN a 1 END", "Expected THEN but instead found 1"},
      {"CASE WHEN a THEN 1", "Missing END"},
      {"PI(1)", "Expected ) but instead found 1"},
      {"UPPER a", "Expected ( but instead found a"},
      {"COALESCE(a, )", "Expected expression but instead found )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TExpressionParser parser;
    EXPECT_EQ(FailureOf(parser, c.text, kAllOptions).detail,
              std::string(c.detail) + " in SQL statement");
  }
}

}  // namespace
}  // namespace tessil::test
