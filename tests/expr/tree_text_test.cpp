/*
 * Tests TreeText, which prints a parsed tree back as SQL text. Each case gives the input and its
 * expected printed form, and the printed text must parse again to the same tree. Parentheses
 * therefore appear only where the tree differs from the parser's own grouping, and keyword-form
 * functions print in a comma-separated form that parses back to the same node.
 */
#include "expr/tree_text.h"

#include <gtest/gtest.h>

#include "expr_test_util.h"

namespace tessil::test {
namespace {

TEST(TreeText, PrintsBackTextThatParsesToTheSameTree) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // a-b-c prints without parentheses because subtraction groups to the left, while a - (b - c)
  // keeps them. CASE x WHEN prints as a searched CASE with x = 1 and an explicit ELSE NULL, and PI
  // prints with empty parentheses.
  const Case cases[] = {
      {"a = 1 AND b < > 2", "a = 1 AND b < > 2"},
      {"a OR b AND c", "a OR b AND c"},
      {"(a OR b) AND c", "(a OR b) AND c"},
      {"a AND (b AND c)", "a AND (b AND c)"},
      {"(a + b) * c", "(a + b) * c"},
      {"a - (b - c)", "a - (b - c)"},
      {"a-b-c", "a - b - c"},
      {"a mod (b * c)", "a mod (b * c)"},
      {"(a = b) = c", "(a = b) = c"},
      {"a = (b OR c)", "a = (b OR c)"},
      {"NOT (a = 1 OR b = 2)", "NOT (a = 1 OR b = 2)"},
      {"NOT a = 1", "NOT a = 1"},
      {"- (a+b) * 2", "-(a+b) * 2"},
      {"a * -b", "a * -b"},
      {"a || 'x'", "a || 'x'"},
      {"x BETWEEN 1 AND 2 AND y = 3", "x BETWEEN 1 AND 2 AND y = 3"},
      {"x NOT BETWEEN (a = 1) AND b", "x NOT BETWEEN (a = 1) AND b"},
      {"a NOT IN (1, 2)", "a NOT IN (1 , 2)"},
      {"(a = 1) IN (TRUE)", "(a = 1) IN (TRUE)"},
      {"a LIKE 'x%' ESCAPE '!'", "a LIKE 'x%' ESCAPE '!'"},
      {"a IS NOT NULL", "a IS NOT NULL"},
      {"'it''s' + #65 + 1.50 + NULL", "'it''s' + #65 + 1.50 + NULL"},
      {"t.x + [my col] + \"q\"", "t.x + [my col] + \"q\""},
      {"UPPER(a || 'x')", "UPPER(a || 'x')"},
      {"UPPER((a = b))", "UPPER((a = b))"},
      {"SUBSTRING(s FROM 2 FOR 3)", "SUBSTRING(s,2,3)"},
      {"TRIM(LEADING '0' FROM s)", "TRIM(LEADING '0',s)"},
      {"LTRIM(s) + RTRIM(s) + ALLTRIM(s)", "LTRIM(s) + RTRIM(s) + ALLTRIM(s)"},
      {"CAST(a AS VARCHAR(10))", "CAST(a,VARCHAR(10))"},
      {"CAST(a AS INTEGER IDENTITY)", "CAST(a,AUTOINC)"},
      {"CAST(a AS NUMERIC(10, 2))", "CAST(a,DECIMAL(10,2))"},
      {"CAST(a AS MEMO)", "CAST(a,MEMO)"},
      {"EXTRACT(month FROM d)", "EXTRACT(MONTH,d)"},
      {"ROUND(x TO (-1))", "ROUND(x,(-1))"},
      {"COALESCE(a = 1, b)", "COALESCE(a = 1,b)"},
      {"IF(a IS NULL THEN 1 ELSE 2)", "IF(a IS NULL,1,2)"},
      {"CASE x WHEN 1 THEN 'a' END", "CASE WHEN x = 1 THEN 'a' ELSE NULL END"},
      {"CASE WHEN a THEN 1 ELSE 2 END", "CASE WHEN a THEN 1 ELSE 2 END"},
      {"COUNT(*) + SUM(a)", "COUNT(*) + SUM(a)"},
      {"PI + RAND(RANGE 5)", "PI() + RAND(5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto tree = ParseSql(c.text);
    const std::string printed = TreeText(tree.get());
    EXPECT_EQ(printed, c.printed);
    auto again = ParseSql(printed);
    EXPECT_TRUE(SameTree(tree.get(), again.get())) << Shape(again.get());
  }
  // A null tree prints as the empty string instead of failing.
  EXPECT_EQ(TreeText(nullptr), "");
}

TEST(TreeText, CheckedCastTypesPrintTheirSizes) {
  auto tree = ParseSql("CAST(a AS VARCHAR(10))");
  // This mimics a CAST after checking: only the operand is left in args, and the target size is in
  // size. Size 11 prints VARCHAR(10), so size counts one byte beyond the length.
  tree->args.resize(1);
  tree->size = 11;
  EXPECT_EQ(TreeText(tree.get()), "CAST(a,VARCHAR(10))");
  auto bcd = ParseSql("CAST(a AS DECIMAL(10, 2))");
  bcd->args.resize(1);
  bcd->size = 34;
  bcd->scale = 2;
  // DECIMAL prints precision 0 with the stored scale, because the precision is not kept in size.
  EXPECT_EQ(TreeText(bcd.get()), "CAST(a,DECIMAL(0,2))");
}

}  // namespace
}  // namespace tessil::test
