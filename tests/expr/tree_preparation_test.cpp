// Tree preparation: folding of column-free subtrees, constants taking the
// type of the value they are tested against, partial comparisons from "*"
// and "%" runs, and the case-insensitive marks.
#include <gtest/gtest.h>

#include "evaluation_test_util.h"

namespace tessil::test {
namespace {

// Keeps the prepared tree and the text of its evaluated value together, so a test can check both
// the shape and the result.
struct TPrepared {
  std::unique_ptr<TExpToken> tree;
  std::string value;
};

// `text` as a filter condition over the sample record, prepared with the
// given options and evaluated.
TPrepared Prepare(const char* text, bool no_partial_compare = true, bool case_insensitive = false) {
  // A fresh host over the sample record is made for every call, so nothing carries over between
  // cases.
  TTestHost host(SampleRecord());
  // no_partial_compare defaults to true, so '*' runs make partial comparisons only in tests that
  // pass false.
  auto prepared =
      PrepareTree(*CheckedTree(text, host, true), &host, no_partial_compare, case_insensitive, 0);
  // Evaluation runs on the prepared tree, so the value reflects the folding and any rewrites.
  Evaluate(*prepared, &host.Record(), &host, 0);
  std::string value = ValueText(*prepared);
  return {std::move(prepared), std::move(value)};
}

TEST(TreePreparation, FoldsColumnFreeSubtrees) {
  // Only subtrees without columns fold: (1 + 2) * 3 becomes 9 next to i, and the members of an IN
  // list fold. RAND() stays a call, and 1 = 1 folds the whole condition to TRUE.
  const struct {
    const char* text;
    const char* shape;
  } cases[] = {
      {"i + (1 + 2) * 3 > 0", "(> (+ i 9) 0)"},
      {"s = UPPER('abc')", "(= s 'ABC')"},
      {"1 + 1 = i", "(= (+ 1 1) i)"},
      {"2 > RAND()", "(> 2 (RAND))"},
      {"1 = 1", "TRUE"},
      {"i IN (1 + 1, 40 + 2)", "(IN i 2 42)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Shape(Prepare(c.text).tree.get()), c.shape);
  }
  // The holders of CASE stay; what they hold folds.
  const TPrepared prepared = Prepare("CASE WHEN i > 1 THEN 1 + 1 ELSE 3 END = 2");
  // args[0] holds the WHEN conditions and args[1] the THEN results followed by the ELSE value. The
  // holder nodes remain in place while 1 + 1 inside them folds to 2.
  EXPECT_EQ(Shape(prepared.tree->left->args[0].get()), "(WHEN (> i 1))");
  EXPECT_EQ(Shape(prepared.tree->left->args[1].get()), "(THEN 2 3)");
  EXPECT_EQ(prepared.value, "TRUE");
}

// A folded constant takes the tested value's type only when that loses
// nothing; otherwise the comparison stays across types and stays exact.
TEST(TreePreparation, ConstantsTakeTheTestedType) {
  // For example, 84 / 2 folds to Integer 42, but 42.5 stays Float, so i >= 41.5 is not cut to 41.
  // 70000 cannot be a SmallInt and becomes Integer, and 2147483648 needs LargeInt. 123.45 fits the
  // field's scale and becomes BCD, while 123.456 stays Float. A date constant becomes a Timestamp
  // against ts, and a midnight timestamp becomes a Date against d.
  const struct {
    const char* text;
    uint8_t constant_type;
    const char* value;
  } cases[] = {
      {"i = 84 / 2", kTypeInteger, "TRUE"},
      {"i = 42.5", kTypeFloat, "FALSE"},
      {"i >= 41.5", kTypeFloat, "TRUE"},
      {"si = 70000", kTypeInteger, "FALSE"},
      {"i = 2147483648", kTypeLargeInt, "FALSE"},
      {"i < 3000000000", kTypeLargeInt, "TRUE"},
      {"bcd = 123.45", kTypeBcd, "TRUE"},
      {"bcd = 123.456", kTypeFloat, "FALSE"},
      {"ts = CAST('2004-02-29' AS DATE)", kTypeTimestamp, "FALSE"},
      {"d = CAST('2004-02-29 00:00' AS TIMESTAMP)", kTypeDate, "TRUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TPrepared prepared = Prepare(c.text);
    EXPECT_EQ(prepared.tree->right->data_type, c.constant_type);
    EXPECT_EQ(prepared.value, c.value);
  }
}

TEST(TreePreparation, StarRunsMakePartialComparisons) {
  // A trailing '*' run turns = and <> into a prefix comparison of compare_length. A '*' elsewhere,
  // or no_partial_compare, keeps the literal with length 0. The four-byte prefix in the last case
  // has length 3, so the length counts characters, not bytes.
  const struct {
    const char* text;
    bool no_partial_compare;
    bool case_insensitive;
    const char* shape;
    uint16_t compare_length;
    const char* value;
  } cases[] = {
      {"s = 'ab*'", false, false, "(= s 'ab')", 2, "TRUE"},
      {"s = 'ab**'", false, false, "(= s 'ab')", 2, "TRUE"},
      {"s <> 'ab*'", false, false, "(<> s 'ab')", 2, "FALSE"},
      {"s = 'ab*'", true, false, "(= s 'ab*')", 0, "FALSE"},
      {"s = 'a*c*'", false, false, "(= s 'a*c*')", 0, "FALSE"},
      {"s = 'ABC'", false, true, "(= s 'ABC')", 0, "TRUE"},
      {"s = 'AB*'", false, true, "(= s 'AB')", 2, "TRUE"},
      {"u = 'Gr\xC3\xBC*'", false, false, "(= u 'Gr\xC3\xBC')", 3, "TRUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TPrepared prepared = Prepare(c.text, c.no_partial_compare, c.case_insensitive);
    EXPECT_EQ(Shape(prepared.tree.get()), c.shape);
    EXPECT_EQ(prepared.tree->compare_length, c.compare_length);
    EXPECT_EQ(prepared.value, c.value);
  }
  // A pattern of only '*' matches every value, so = folds to TRUE and <> to FALSE.
  EXPECT_EQ(Shape(Prepare("s = '*'", false).tree.get()), "TRUE");
  EXPECT_EQ(Shape(Prepare("s <> '**'", false).tree.get()), "FALSE");
  EXPECT_EQ(Prepare("s = 'abc'").tree->kind, TExpKind::BinaryOp);
  EXPECT_EQ(Prepare("s = 'ab*'").tree->kind, TExpKind::CompareOp);
}

TEST(TreePreparation, PercentRunsMakePrefixComparisons) {
  // A trailing '%' run with no other wildcard becomes an = or <> prefix comparison. Escaped
  // characters count as literals once the escape character is removed, so 'a!_!!%' gives 'a_!'
  // with length 3. An unescaped '_', or a leading or inner '%', keeps the LIKE. A lone '%' run
  // becomes a null test.
  const struct {
    const char* text;
    const char* shape;
    uint16_t compare_length;
  } cases[] = {
      {"s LIKE 'ab%'", "(= s 'ab')", 2},
      {"s NOT LIKE 'ab%%'", "(<> s 'ab')", 2},
      {"s LIKE 'a!%%' ESCAPE '!'", "(= s 'a%')", 2},
      {"s LIKE 'a!_!!%' ESCAPE '!'", "(= s 'a_!')", 3},
      {"s LIKE 'a_%'", "(LIKE s 'a_%')", 0},
      {"s LIKE '%ab'", "(LIKE s '%ab')", 0},
      {"s LIKE 'ab'", "(LIKE s 'ab')", 0},
      {"s LIKE 'a%b%'", "(LIKE s 'a%b%')", 0},
      {"s LIKE '%'", "(<> s NULL)", 0},
      {"s NOT LIKE '%%'", "(= s NULL)", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TPrepared prepared = Prepare(c.text);
    EXPECT_EQ(Shape(prepared.tree.get()), c.shape);
    EXPECT_EQ(prepared.tree->compare_length, c.compare_length);
  }
}

TEST(TreePreparation, MarksCaseInsensitiveComparisons) {
  // The mark is set only when both sides are wrapped in the same function, around a column on the
  // left and a literal on the right, including every IN member and both BETWEEN bounds. One
  // unwrapped member, mixed functions or a wrapped expression leave it off.
  const struct {
    const char* text;
    bool no_case;
  } cases[] = {
      {"UPPER(s) = UPPER('x')", true},
      {"LOWER(s) >= LOWER('x')", true},
      {"UPPER(s) LIKE UPPER('a_c')", true},
      {"UPPER(s) LIKE UPPER('A%')", true},
      {"UPPER(s) IN (UPPER('a'), UPPER('b'))", true},
      {"UPPER(s) BETWEEN UPPER('a') AND UPPER('b')", true},
      {"UPPER(s) = LOWER('x')", false},
      {"UPPER(s) IN (UPPER('a'), 'B')", false},
      {"UPPER(s + s) = UPPER('x')", false},
      {"s = UPPER('x')", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Prepare(c.text).tree->no_case, c.no_case);
  }
}

TEST(TreePreparation, EveryNodeHasItsBuffer) {
  const TPrepared prepared = Prepare("UPPER(s) = 'ABC' AND i + 1 > 2 AND s LIKE '%b%'");
  // The walk uses an explicit stack over left, right and args, so rewritten and folded nodes are
  // checked too. The node's text names any node that fails.
  std::vector<const TExpToken*> pending = {prepared.tree.get()};
  while (!pending.empty()) {
    const TExpToken* node = pending.back();
    pending.pop_back();
    EXPECT_GE(node->Capacity(), kMinDataCapacity) << node->text;
    for (const TExpToken* child : {node->left.get(), node->right.get()}) {
      if (child != nullptr) pending.push_back(child);
    }
    for (const auto& arg : node->args)
      pending.push_back(arg.get());
  }
}

}  // namespace
}  // namespace tessil::test
