/*
 * Checks TExpressionParser against the prefix shapes of expr_test_util.h. It covers precedence,
 * literal typing, name forms, each parse option, error details with positions, parameter and
 * sub-query callbacks through an owner, and data type names. Most cases use ParseSql with every
 * option on, and the option tests drop one option at a time with Without. Tests that call one
 * level directly, such as ParseComparison or ParseDataType, first call SetText and then NextToken,
 * because those methods start from the current token.
 */
#include "expr/expression_parser.h"

#include <gtest/gtest.h>

#include <vector>

#include "consts/data_types.h"
#include "expr/expression_owner.h"
#include "expr_test_util.h"

namespace tessil::test {
namespace {

struct ShapeCase {
  const char* text;
  const char* shape;
};

// Each case parses on its own, and a mismatch reports its text through SCOPED_TRACE. A parse that
// throws fails the test.
void ExpectShapes(const std::vector<ShapeCase>& cases, TParseOptions options = kAllOptions) {
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Shape(ParseSql(c.text, options).get()), c.shape);
  }
}

TEST(ExpressionParser, PrecedenceAndAssociativity) {
  // From loosest to tightest: OR, AND, NOT, comparisons, then + - ||, then * / MOD, then unary
  // signs. Each binary level groups left to right, and || builds the same Add node as +. IS NULL
  // becomes '= NULL' and IS NOT NULL becomes '<>'. BETWEEN takes its own AND, so in 'x BETWEEN 1
  // AND 2 AND y = 3' the second AND joins the outer condition.
  ExpectShapes({
      {"a OR b AND c", "(OR a (AND b c))"},
      {"a AND b OR c", "(OR (AND a b) c)"},
      {"a OR b OR c", "(OR (OR a b) c)"},
      {"a AND b AND c", "(AND (AND a b) c)"},
      {"a - b - c", "(- (- a b) c)"},
      {"a / b * c", "(* (/ a b) c)"},
      {"a + b * c", "(+ a (* b c))"},
      {"a * b + c", "(+ (* a b) c)"},
      {"a mod b * c", "(* (MOD a b) c)"},
      {"a || b || c", "(+ (+ a b) c)"},
      {"(a + b) * c", "(* (+ a b) c)"},
      {"1-2", "(- 1 2)"},
      {"-a * b", "(* (- a) b)"},
      {"a * -b", "(* a (- b))"},
      {"+a", "(+ a)"},
      {"NOT a = 1 OR b = 2", "(OR (NOT (= a 1)) (= b 2))"},
      {"NOT a LIKE 'x'", "(NOT (LIKE a 'x'))"},
      {"a = b + 1", "(= a (+ b 1))"},
      {"a = 1 AND b < > 2", "(AND (= a 1) (<> b 2))"},
      {"a >< b", "(<> a b)"},
      {"a<=b", "(<= a b)"},
      {"a >= b", "(>= a b)"},
      {"a < -1", "(< a (- 1))"},
      {"a > b", "(> a b)"},
      {"x BETWEEN 1 AND 2 AND y = 3", "(AND (BETWEEN x 1 2) (= y 3))"},
      {"x NOT BETWEEN a + 1 AND b", "(NOT BETWEEN x (+ a 1) b)"},
      {"a LIKE 'x%' ESCAPE '!'", "(LIKE a 'x%' '!')"},
      {"a NOT LIKE 'x' OR b", "(OR (NOT LIKE a 'x') b)"},
      {"a IN (1, 2 + 3, b)", "(IN a 1 (+ 2 3) b)"},
      {"a NOT IN (1)", "(NOT IN a 1)"},
      {"a IS NULL", "(= a NULL)"},
      {"a + 1 IS NOT NULL", "(<> (+ a 1) NULL)"},
  });
}

TEST(ExpressionParser, ComparisonIsNotRepeated) {
  TExpressionParser parser;
  // A whole parse stops after one comparison, so the second '=' is left over and reported as
  // unexpected.
  EXPECT_EQ(FailureOf(parser, "a = b = c", kAllOptions).detail,
            "Expected end of expression but instead found = in SQL statement");
  parser.SetText("a = b = c", 1, 1);
  parser.NextToken();
  // ParseComparison returns after 'a = b' and leaves the second '=' as the current token for its
  // caller.
  EXPECT_EQ(Shape(parser.ParseComparison(kAllOptions).get()), "(= a b)");
  EXPECT_TRUE(parser.TokenIsSymbol('='));
}

TEST(ExpressionParser, NodeTextsLinesAndColumns) {
  auto tree = ParseSql("a = 1 AND\n  b < > 2");
  EXPECT_EQ(tree->text, "AND");
  EXPECT_EQ(tree->right->text, "< >");
  EXPECT_EQ(tree->right->line, 2u);
  EXPECT_EQ(tree->right->column, 5u);
  EXPECT_EQ(tree->right->left->column, 3u);
  EXPECT_EQ(tree->data_type, kTypeBoolean);

  // A sign joins its operand's text without the space. IS NOT NULL keeps its source span with the
  // double space, while its NULL operand has empty text. A qualified name keeps its spaces, and a
  // function keeps only its name.
  EXPECT_EQ(ParseSql("- (a+b)")->text, "-(a+b)");
  EXPECT_EQ(ParseSql("x is  not NULL")->text, "is  not NULL");
  EXPECT_EQ(ParseSql("x is  not NULL")->right->text, "");
  EXPECT_EQ(ParseSql("x NOT  LIKE 'a'")->text, "NOT  LIKE");
  EXPECT_EQ(ParseSql("t . x")->text, "t . x");
  EXPECT_EQ(ParseSql("'it''s'")->text, "'it''s'");
  EXPECT_EQ(ParseSql("upper(x)")->text, "upper");
}

TEST(ExpressionParser, LiteralForms) {
  struct Case {
    const char* text;
    const char* shape;
    uint8_t type;
    uint32_t size;
  };
  // A string's size includes the terminator, so 'it''s' gives 5 for four characters, and an empty
  // string is a null String of size 1. Whole numbers are Integer up to 2147483647, then LargeInt,
  // then Float once past the LargeInt maximum.
  const Case cases[] = {
      {"'it''s'", "'it's'", kTypeString, 5},
      {"'say \"hi\"'", "'say \"hi\"'", kTypeString, 9},
      {"''", "NULL", kTypeString, 1},
      {"#65", "'A'", kTypeString, 2},
      {"#0", "''", kTypeString, 2},
      {"2147483647", "2147483647", kTypeInteger, 4},
      {"007", "7", kTypeInteger, 4},
      {"2147483648", "2147483648L", kTypeLargeInt, 8},
      {"9223372036854775807", "9223372036854775807L", kTypeLargeInt, 8},
      {"12345678901234567890", "1.23457e+19F", kTypeFloat, 8},
      {"1.5", "1.5F", kTypeFloat, 8},
      {".25", "0.25F", kTypeFloat, 8},
      {"1e3", "1000F", kTypeFloat, 8},
      {"2E-2", "0.02F", kTypeFloat, 8},
      {"TRUE", "TRUE", kTypeBoolean, 2},
      {"false", "FALSE", kTypeBoolean, 2},
      {"NULL", "NULL", kTypeUntyped, 0},
      {"'2004-02-29'", "'2004-02-29'", kTypeString, 11},
      {"CURRENT_DATE", "(CURRENT_DATE)", kTypeDate, 4},
      {"current_time()", "(current_time)", kTypeTime, 4},
      {"CURRENT_TIMESTAMP", "(CURRENT_TIMESTAMP)", kTypeTimestamp, 8},
      {"CURRENT_GUID", "(CURRENT_GUID)", kTypeString, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto tree = ParseSql(c.text);
    EXPECT_EQ(Shape(tree.get()), c.shape);
    EXPECT_EQ(tree->data_type, c.type);
    EXPECT_EQ(tree->size, c.size);
  }
  auto zero = ParseSql("#0");
  EXPECT_FALSE(zero->is_null);
  EXPECT_EQ(zero->ValueBytes(), (std::vector<uint8_t>{0, 0}));
  // The sign is a separate Negate node, so its operand 2147483648 is read alone and is already
  // past Integer range.
  EXPECT_EQ(ParseSql("-2147483648")->left->data_type, kTypeLargeInt);
}

TEST(ExpressionParser, BracketedQuotedAndQualifiedNames) {
  // Brackets trim surrounding spaces and fold doubled single quotes, and a bracket or quote makes
  // a keyword such as Left a column. A bracketed table written as a file path keeps only its base
  // name without the extension, with either slash.
  ExpectShapes({
      {"[my col]", "my col"},
      {"[  padded  ]", "padded"},
      {"\"a\"\"b\"", "a\"b"},
      {"[a''b]", "a'b"},
      {"[Left] + \"LEFT\"", "(+ Left LEFT)"},
      {"Price$1 + n@x!", "(+ Price$1 n@x!)"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"t.x", "t.x"},
      {"[My Table].[A Col]", "My Table.A Col"},
      {"[c:/data/Topic.dat].Name", "Topic.Name"},
      {"[c:\\data\\Topic.DAT].Name", "Topic.Name"},
      {"t.\"count\"", "t.count"},
      {"t.*", "t.*"},
      {"*", "*"},
  });
}

TEST(ExpressionParser, EachOptionAllowsOrRefusesWhatItGoverns) {
  struct Case {
    TParseOption option;
    const char* text;
    const char* refused;  // the detail without the option
  };
  const Case cases[] = {
      {TParseOption::poAggregates, "SUM(a)", "Invalid expression SUM found"},
      {TParseOption::poAggregates, "count(*)", "Invalid expression count found"},
      {TParseOption::poStar, "*", "Invalid expression * found"},
      {TParseOption::poStar, "t.*", "Invalid expression * found"},
      {TParseOption::poExtended, "a LIKE 'x'", "Invalid expression LIKE found"},
      {TParseOption::poExtended, "a BETWEEN 1 AND 2", "Invalid expression BETWEEN found"},
      {TParseOption::poExtended, "a in (1)", "Invalid expression in found"},
      {TParseOption::poExtended, "a NOT  IN (1)", "Invalid expression NOT  IN found"},
      {TParseOption::poExtended, "a IS NULL", "Invalid expression IS NULL found"},
      {TParseOption::poParams, "a = ?", "Invalid expression ? found"},
      {TParseOption::poQualified, "t.a", "Invalid expression . found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NE(ParseSql(c.text, kAllOptions), nullptr);
    TExpressionParser parser;
    // The detail names the refused token as written, so 'NOT  IN' keeps its double space, and a
    // qualified name is refused at its dot.
    EXPECT_EQ(FailureOf(parser, c.text, kAllOptions.Without(c.option)).detail,
              std::string(c.refused) + " in SQL statement");
  }
}

TEST(ExpressionParser, StarOnlyWhereItWasGiven) {
  TExpressionParser parser;
  EXPECT_EQ(FailureOf(parser, "a + *", kAllOptions).detail,
            "Invalid expression * found in SQL statement");
  EXPECT_EQ(FailureOf(parser, "(*)", kAllOptions).detail,
            "Invalid expression * found in SQL statement");
  // A star is taken only as the whole expression. Inside parentheses, after an operator or before
  // OR it is refused, and the column points at the star itself: column 3, after two spaces.
  const TParseFailure star_or = FailureOf(parser, "  * OR a", kAllOptions);
  EXPECT_EQ(star_or.detail, "Invalid expression * found in SQL statement");
  EXPECT_EQ(star_or.column, 3u);
  EXPECT_EQ(FailureOf(parser, "t.* AND a", kAllOptions).detail,
            "Invalid expression t.* found in SQL statement");
  // COUNT takes "*" even where the caller does not.
  EXPECT_EQ(Shape(ParseSql("COUNT(*)", kAllOptions.Without(TParseOption::poStar)).get()),
            "(COUNT *)");
  // IF reads its arguments with the extended comparisons.
  EXPECT_EQ(Shape(ParseSql("IF(a IS NULL THEN 1 ELSE 2)", TParseOptions{}).get()),
            "(IF (= a NULL) 1 2)");
}

// Records "?" markers and reads a sub-query as the tokens up to its ")".
class TRecordingOwner : public TExpressionOwner {
 public:
  // Stores the address of a node inside the tree, so each pointer is valid only while that tree
  // lives.
  void AddParameter(TExpToken& marker) override { markers.push_back(&marker); }

  // Called with the current token inside the parentheses, and returns with ')' current so the
  // parser can close them. The FAIL keyword makes it raise, to show that the parser restores the
  // current query even when the sub-query throws.
  TDataQuery* ParseSubQuery(TExpressionParser& parser) override {
    seen_outer = parser.CurrentQuery();
    parser.SetCurrentQuery(SubQuery());
    while (!parser.TokenIsSymbol(')')) {
      if (parser.TokenIsKeyword("FAIL")) parser.RaiseExpected("FROM");
      parser.NextToken();
    }
    return SubQuery();
  }

  std::optional<TCustomFunctionSignature> FindCustomFunction(std::string_view name) const override {
    // Exact, case-sensitive match. Any other name gets no signature from this owner.
    if (name != "Twice") return std::nullopt;
    return TCustomFunctionSignature{kTypeInteger, 0, 4, 2};
  }

  // Stand-ins for queries: only their addresses are compared.
  static TDataQuery* OuterQuery() { return reinterpret_cast<TDataQuery*>(&outer_marker_); }
  static TDataQuery* SubQuery() { return reinterpret_cast<TDataQuery*>(&sub_marker_); }

  std::vector<TExpToken*> markers;
  TDataQuery* seen_outer = nullptr;

 private:
  // Two separate statics, so the two query pointers are distinct and can be compared.
  static inline int outer_marker_ = 0;
  static inline int sub_marker_ = 0;
};

TEST(ExpressionParser, ParametersAreRecordedInOrder) {
  TRecordingOwner owner;
  // Markers arrive in source order. BETWEEN keeps its tested value at args[0], so the lower bound
  // '?' is args[1].
  auto tree = ParseSql("a = ? AND b BETWEEN ? AND 3", kAllOptions, &owner);
  ASSERT_EQ(owner.markers.size(), 2u);
  EXPECT_EQ(owner.markers[0], tree->left->right.get());
  EXPECT_EQ(owner.markers[1], tree->right->args[1].get());
  EXPECT_TRUE(owner.markers[0]->is_null);
  EXPECT_EQ(owner.markers[0]->text, "?");
}

TEST(ExpressionParser, SubQueriesSwitchAndRestoreTheCurrentQuery) {
  TRecordingOwner owner;
  TExpressionParser parser(&owner);
  parser.SetCurrentQuery(TRecordingOwner::OuterQuery());
  // The sub-query's node carries the inner query, and its shape shows a column holding the skipped
  // source text. The node after it carries the outer query again, so the parser restored the
  // current query when the owner returned.
  auto tree = parser.ParseText("x NOT IN (SELECT a FROM t) AND y = 1", kAllOptions);
  EXPECT_EQ(Shape(tree.get()), "(AND (NOT IN-SELECT x {SELECT a FROM t}) (= y 1))");
  EXPECT_EQ(tree->left->args[1]->query, TRecordingOwner::SubQuery());
  EXPECT_EQ(tree->right->query, TRecordingOwner::OuterQuery());
  EXPECT_EQ(owner.seen_outer, TRecordingOwner::OuterQuery());

  const TParseFailure failure = FailureOf(parser, "x IN (SELECT FAIL)", kAllOptions);
  EXPECT_EQ(failure.detail, "Expected FROM but instead found FAIL in SQL statement");
  // The outer query is back although ParseSubQuery set the inner one and then threw.
  EXPECT_EQ(parser.CurrentQuery(), TRecordingOwner::OuterQuery());

  EXPECT_EQ(
      FailureOf(parser, "x IN (SELECT a)", kAllOptions.Without(TParseOption::poSubQuery)).detail,
      "Invalid expression SELECT found in SQL statement");
}

TEST(ExpressionParser, CustomFunctionsTakeTheirDeclaredArguments) {
  TRecordingOwner owner;
  // Custom arguments are read as full conditions, and the node's result type, Integer here, comes
  // from the owner's signature.
  auto tree = ParseSql("Twice(a = 1, 2) + 1", kAllOptions, &owner);
  EXPECT_EQ(Shape(tree.get()), "(+ (Twice (= a 1) 2) 1)");
  EXPECT_EQ(tree->left->op, TExpOp::Custom);
  EXPECT_EQ(tree->left->data_type, kTypeInteger);
  TExpressionParser parser(&owner);
  // The signature needs two arguments, so a single argument fails at the ')'.
  EXPECT_EQ(FailureOf(parser, "Twice(1)", kAllOptions).detail,
            "Expected , but instead found ) in SQL statement");
  // Without an owner that knows it, the name is a column.
  EXPECT_EQ(Shape(ParseSql("Twice").get()), "Twice");
}

TEST(ExpressionParser, DataTypes) {
  struct Case {
    const char* text;
    uint8_t type;
    uint8_t sub_type;
    const char* length;
    const char* scale;
  };
  // '_' means the slot is absent; args[1] holds the length and args[2] the scale when given.
  // IDENTITY after INT and AUTOINC both set the auto-increment subtype, and MONEY is a Float with
  // the currency subtype.
  const Case cases[] = {
      {"SMALLINT", kTypeSmallInt, 0, "_", "_"},
      {"word", kTypeWord, 0, "_", "_"},
      {"INTEGER", kTypeInteger, 0, "_", "_"},
      {"INT IDENTITY", kTypeInteger, kSubTypeAutoInc, "_", "_"},
      {"AUTOINC", kTypeInteger, kSubTypeAutoInc, "_", "_"},
      {"LARGEINT", kTypeLargeInt, 0, "_", "_"},
      {"DECIMAL", kTypeBcd, 0, "_", "_"},
      {"NUMERIC(10, 2)", kTypeBcd, 0, "10", "2"},
      {"FLOAT(8,3)", kTypeFloat, 0, "8", "3"},
      {"MONEY", kTypeFloat, kSubTypeCurrency, "_", "_"},
      {"CHAR(5)", kTypeString, kSubTypeFixedChar, "5", "_"},
      {"CHARACTER(5)", kTypeString, kSubTypeFixedChar, "5", "_"},
      {"VARCHAR(20)", kTypeString, 0, "20", "_"},
      {"WIDECHAR(3)", kTypeString, kSubTypeWideChar, "3", "_"},
      {"GUID", kTypeString, kSubTypeGuid, "_", "_"},
      {"BINARY(4)", kTypeBytes, 0, "4", "_"},
      {"VARBINARY(4)", kTypeVarBytes, 0, "4", "_"},
      {"DATE", kTypeDate, 0, "_", "_"},
      {"TIME", kTypeTime, 0, "_", "_"},
      {"TIMESTAMP", kTypeTimestamp, 0, "_", "_"},
      {"BIT", kTypeBoolean, 0, "_", "_"},
      {"LONGVARBINARY", kTypeBlob, 0, "_", "_"},
      {"MEMO", kTypeBlob, kSubTypeMemo, "_", "_"},
      {"GRAPHIC", kTypeBlob, kSubTypeGraphic, "_", "_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TExpressionParser parser;
    parser.SetText(c.text, 1, 1);
    parser.NextToken();
    TExpToken node;
    ASSERT_TRUE(parser.ParseDataType(node, TParseOptions{}, false));
    EXPECT_TRUE(parser.TokenIs(TTokenKind::End));
    EXPECT_EQ(node.data_type, c.type);
    EXPECT_EQ(node.sub_type, c.sub_type);
    EXPECT_EQ(Shape(node.args.size() > 1 ? node.args[1].get() : nullptr), c.length);
    EXPECT_EQ(Shape(node.args.size() > 2 ? node.args[2].get() : nullptr), c.scale);
  }
  TExpressionParser parser;
  parser.SetText("TEXT", 1, 1);
  parser.NextToken();
  TExpToken node;
  // With the last argument true, an unknown name returns false and leaves the token current for
  // another reading.
  EXPECT_FALSE(parser.ParseDataType(node, TParseOptions{}, true));
  EXPECT_TRUE(parser.TokenIsKeyword("TEXT"));
}

}  // namespace
}  // namespace tessil::test
