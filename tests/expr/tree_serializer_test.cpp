/*
 * Tests SerializeTree and DeserializeTree by writing trees parsed from SQL text into a byte block
 * for a given peer version, reading them back and comparing the copy with the original. Reading
 * must refuse truncated, over-long or structurally damaged blocks with TESSIL_INVALIDFILTER. It
 * must also bound the nesting depth and check counts against the bytes that follow.
 * kLastOldKindVersion numbers node kinds differently from kCurrentVersion, so a block is read back
 * with the version it was written for; read with the other version, the same bytes give a
 * different tree or an error.
 */
#include "expr/tree_serializer.h"

#include <gtest/gtest.h>

#include <vector>

#include "expr_test_util.h"

namespace tessil::test {
namespace {

// Blocks in these tests are written and read with this version unless a test passes
// kLastOldKindVersion.
constexpr int64_t kCurrentVersion = 42400;

// The entries cover logical and arithmetic operators, negation, a literal beyond 32 bits, BETWEEN
// and IN, LIKE with ESCAPE, empty and doubled-quote strings, a # literal, keyword-form functions,
// CAST with sizes, CASE, COUNT(*) and a table-qualified column. Later tests pick entries 5 and 7
// by index, so the order matters.
const char* const kExpressions[] = {
    "a = 1 AND b < > 2 OR NOT c",
    "-(a + b) * 2.5 - 2147483648",
    "x BETWEEN 1 AND 2 AND y NOT IN (1, 2, 3)",
    "name LIKE 'A%' ESCAPE '!' AND d IS NOT NULL",
    "'' + #0 + 'it''s' + TRUE",
    "SUBSTRING(s FROM 2 FOR 3) = TRIM(LEADING '0' FROM LTRIM(s))",
    "CAST(a AS DECIMAL(10, 2)) + EXTRACT(YEAR FROM d) + PI",
    "CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' END",
    "COALESCE(a, b, c) + COUNT(*) + t.col",
};

// Writing and reading use the same version, so each case checks one numbering of the kinds at a
// time.
std::unique_ptr<TExpToken> RoundTrip(const TExpToken& tree, int64_t version) {
  const std::vector<uint8_t> block = SerializeTree(tree, version);
  return DeserializeTree(block, version);
}

TEST(TreeSerializer, RoundTripsGiveTheSameTree) {
  for (const char* text : kExpressions) {
    SCOPED_TRACE(text);
    auto tree = ParseSql(text);
    for (int64_t version : {kCurrentVersion, kLastOldKindVersion}) {
      auto copy = RoundTrip(*tree, version);
      // The table name is not sent.
      auto expected = CopyTree(tree.get());
      // Only the last expression has t.col, and as the right operand of the outer + it sits at the
      // root's right, so clearing that one name is enough.
      if (expected->right && expected->right->table_name == "t") {
        expected->right->table_name.clear();
      }
      EXPECT_TRUE(SameTree(expected.get(), copy.get())) << Shape(copy.get());
      // The root's text is checked on its own, in addition to the SameTree comparison.
      EXPECT_EQ(copy->text, tree->text);
    }
  }
}

TEST(TreeSerializer, EveryFieldThatIsSentArrives) {
  auto tree = ParseSql("Name = 'abc'");
  tree->kind = TExpKind::CompareOp;
  // Each field gets a value the parser does not produce: 65535 fills 16 bits and 40000 is above
  // 32767, so narrowing or a signed read would change them.
  tree->opt_mark = 3;
  tree->compare_length = 40000;
  tree->no_case = true;
  tree->reserved = 7;
  tree->left->field_no = 65535;
  tree->right->folded = true;
  tree->line = 9;
  auto copy = RoundTrip(*tree, kCurrentVersion);
  EXPECT_EQ(copy->kind, TExpKind::CompareOp);
  EXPECT_EQ(copy->opt_mark, 3);
  EXPECT_EQ(copy->compare_length, 40000);
  EXPECT_TRUE(copy->no_case);
  EXPECT_EQ(copy->reserved, 7);
  EXPECT_EQ(copy->left->field_no, 65535);
  EXPECT_EQ(copy->left->column_name, "Name");
  EXPECT_EQ(copy->right->StringValue(), "abc");
  EXPECT_EQ(copy->right->size, 4u);
  // line is set to 9 above but arrives as 0, so it is not part of the block.
  EXPECT_EQ(copy->line, 0u);
  EXPECT_TRUE(SameTree(tree.get(), copy.get()));
}

TEST(TreeSerializer, OldPeersNumberTheKindsDifferently) {
  // The kind of a lone node is the byte after the text item and its length.
  auto column = ParseSql("a");
  constexpr size_t kKindByte = 4 + 1 + 4;
  EXPECT_EQ(SerializeTree(*column, kCurrentVersion)[kKindByte], 5);
  const std::vector<uint8_t> old_block = SerializeTree(*column, kLastOldKindVersion);
  EXPECT_EQ(old_block[kKindByte], 4);
  EXPECT_EQ(DeserializeTree(old_block, kLastOldKindVersion)->kind, TExpKind::Column);
  // Read as current, the old column is an extended operator without arguments.
  EXPECT_THROW(DeserializeTree(old_block, kCurrentVersion), ETESSILEngineError);
}

// Reads with the current version and the table "Topic", checks that the error reports that table,
// and returns its code. It returns 0 when reading succeeds.
uint16_t CodeOfReading(const std::vector<uint8_t>& block) {
  try {
    DeserializeTree(block, kCurrentVersion, "Topic");
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorTable(), "Topic");
    return error.ErrorCode();
  }
  return 0;
}

TEST(TreeSerializer, EveryTruncationAndTrailingByteIsRefused) {
  const std::vector<uint8_t> block = SerializeTree(*ParseSql(kExpressions[5]), kCurrentVersion);
  // Every proper prefix, the empty block included, must be refused. A reader that stopped early on
  // a short block would build a partial tree.
  for (size_t length = 0; length < block.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(CodeOfReading({block.begin(), block.begin() + length}), TESSIL_INVALIDFILTER);
  }
  std::vector<uint8_t> longer = block;
  // One extra byte is also refused, so the reader must use the whole block exactly.
  longer.push_back(0);
  EXPECT_EQ(CodeOfReading(longer), TESSIL_INVALIDFILTER);
}

TEST(TreeSerializer, ChangedBytesAreReadOrRefusedNeverTrusted) {
  const std::vector<uint8_t> block = SerializeTree(*ParseSql(kExpressions[7]), kCurrentVersion);
  for (size_t at = 0; at < block.size(); ++at) {
    // Each byte in turn is overwritten with four values. The reader may accept the changed block
    // (code 0) or refuse it with TESSIL_INVALIDFILTER, but a different error code fails the test.
    for (uint8_t value : {uint8_t{0}, uint8_t{1}, uint8_t{0x7F}, uint8_t{0xFF}}) {
      std::vector<uint8_t> changed = block;
      changed[at] = value;
      const uint16_t code = CodeOfReading(changed);
      EXPECT_TRUE(code == 0 || code == TESSIL_INVALIDFILTER) << at;
    }
  }
}

TEST(TreeSerializer, NodesWithoutTheirOperandsAreRefused) {
  // SerializeTree writes each damaged tree as it is, so DeserializeTree alone must catch it. The
  // damage is a missing operand, an operator that does not match the node, a missing or extra
  // argument, an incomplete CASE, kind 9, a column with a child, PI without its operator, or a
  // 256-character column name.
  auto make = [](const char* text, auto&& damage) {
    auto tree = ParseSql(text);
    damage(*tree);
    return SerializeTree(*tree, kCurrentVersion);
  };
  const std::vector<std::vector<uint8_t>> blocks = {
      make("a = 1", [](TExpToken& t) { t.right.reset(); }),
      make("-a", [](TExpToken& t) { t.left.reset(); }),
      make("a = 1", [](TExpToken& t) { t.op = TExpOp::Upper; }),
      make("a BETWEEN 1 AND 2", [](TExpToken& t) { t.args.pop_back(); }),
      make("a IN (1)", [](TExpToken& t) { t.args.pop_back(); }),
      make("UPPER(a)", [](TExpToken& t) { t.args.clear(); }),
      make("MOD(a, b)", [](TExpToken& t) { t.args.push_back(CopyTree(t.args[0].get())); }),
      make("CASE WHEN a THEN 1 END", [](TExpToken& t) { t.args[1]->args.pop_back(); }),
      make("CASE WHEN a THEN 1 END", [](TExpToken& t) { t.args.pop_back(); }),
      make("a", [](TExpToken& t) { t.kind = static_cast<TExpKind>(9); }),
      make("a", [](TExpToken& t) { t.left = CopyTree(&t); }),
      make("PI", [](TExpToken& t) { t.op = TExpOp::None; }),
      make("a", [](TExpToken& t) { t.column_name = std::string(256, 'x'); }),
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CodeOfReading(blocks[i]), TESSIL_INVALIDFILTER);
  }
}

TEST(TreeSerializer, DepthIsBoundedAndCountsAreChecked) {
  // A chain deeper than any tree the parser makes.
  auto root = ParseSql("-a");
  TExpToken* node = root.get();
  // kMaxExpressionDepth nodes are added under the root, so the chain is one level deeper than the
  // bound.
  for (uint32_t i = 0; i < kMaxExpressionDepth; ++i) {
    node->left = ParseSql("-a");
    node = node->left.get();
  }
  EXPECT_EQ(CodeOfReading(SerializeTree(*root, kCurrentVersion)), TESSIL_INVALIDFILTER);

  // An argument count far beyond the bytes that follow. The root's record
  // ends with the count and the offset items; the column record follows.
  std::vector<uint8_t> block = SerializeTree(*ParseSql("COALESCE(a)"), kCurrentVersion);
  constexpr size_t kColumnRecord = 111 + 2;  // its text and name "a"
  const size_t root_end = block.size() - kColumnRecord;
  // The count item starts 12 bytes before the root record ends, ahead of the offset items. The
  // assert checks that its first byte is the count 1.
  const size_t count_at = root_end - 12;
  ASSERT_EQ(block[count_at], 1);
  // Because the low byte of the count comes first, 0x7F in its fourth byte makes the count far
  // larger than the remaining bytes could hold.
  block[count_at + 3] = 0x7F;
  try {
    DeserializeTree(block, kCurrentVersion);
    FAIL() << "read";
  } catch (const ETESSILEngineError& error) {
    // The detail names the check that failed and the offset where the root record ends, which is
    // where the argument records would begin.
    EXPECT_EQ(error.ErrorDetail(),
              "Invalid expression tree data (argument count) at byte " + std::to_string(root_end));
  }
}

}  // namespace
}  // namespace tessil::test
