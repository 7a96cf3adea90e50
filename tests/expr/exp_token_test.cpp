/*
 * Checks TExpToken on its own: its value buffer that grows on demand, the bytes the typed setters
 * write, and the CopyTree and SameTree helpers over trees built by ParseSql.
 */
#include "expr/exp_token.h"

#include <gtest/gtest.h>

#include "consts/data_types.h"
#include "expr_test_util.h"

namespace tessil::test {
namespace {

TEST(ExpToken, ValueBufferGrowsOnDemandFrom1016Bytes) {
  TExpToken node;
  EXPECT_EQ(node.Capacity(), 0u);
  // Reserve(0) allocates nothing. The first nonzero request jumps straight to kMinDataCapacity, a
  // request at or below the capacity changes nothing, and a larger one grows to exactly that size
  // while keeping the content.
  node.Reserve(0);
  EXPECT_EQ(node.Capacity(), 0u);
  node.Reserve(1);
  EXPECT_EQ(node.Capacity(), kMinDataCapacity);
  node.SetString("keep");
  node.Reserve(kMinDataCapacity);
  EXPECT_EQ(node.Capacity(), kMinDataCapacity);
  node.Reserve(5000);
  EXPECT_EQ(node.Capacity(), 5000u);
  EXPECT_EQ(node.StringValue(), "keep");
  // size counts the terminating zero: the four characters of 'keep' plus one.
  EXPECT_EQ(node.size, 5u);
}

TEST(ExpToken, TypedValuesAreLittleEndianRecordFormats) {
  TExpToken node;
  node.SetInteger(-2);
  EXPECT_EQ(node.ValueBytes(), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(node.IntegerValue(), -2);
  node.SetLargeInt(int64_t{1} << 40);
  EXPECT_EQ(node.data_type, kTypeLargeInt);
  EXPECT_EQ(node.IntegerValue(), int64_t{1} << 40);
  node.SetFloat(0.5);
  EXPECT_EQ(node.ValueBytes(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));
  node.SetBoolean(true);
  EXPECT_EQ(node.ValueBytes(), (std::vector<uint8_t>{1, 0}));
  EXPECT_FALSE(node.is_null);
  // SetNull keeps the given type and width but zeroes the bytes.
  node.SetNull(kTypeInteger, 4);
  EXPECT_TRUE(node.is_null);
  EXPECT_EQ(node.ValueBytes(), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ExpToken, CopyTreeCopiesEveryFieldAndLinksTheCopy) {
  auto tree = ParseSql("t.Name = 'x' OR UPPER(b) IS NULL");
  // The root is OR. left->left is the t.Name column and right->left is the UPPER call, so these
  // lines set fields on nodes of known position.
  tree->left->left->field_no = 3;
  tree->left->right->folded = true;
  tree->opt_mark = 2;
  auto copy = CopyTree(tree.get());
  EXPECT_TRUE(SameTree(tree.get(), copy.get()));
  EXPECT_EQ(copy->opt_mark, 2);
  EXPECT_EQ(copy->left->left->field_no, 3);
  EXPECT_EQ(copy->left->left->table_name, "t");
  EXPECT_TRUE(copy->left->right->folded);
  EXPECT_EQ(copy->right->left->args[0]->parent, copy->right->left.get());
  EXPECT_EQ(copy->left->parent, copy.get());
  EXPECT_EQ(CopyTree(nullptr), nullptr);
}

TEST(ExpToken, SameTreeComparesStructureAndValues) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"NAME = 1", "name=1", true},
      {"t.a = 1", "T.a = 1", false},
      {"a = 1", "a = 2", false},
      {"a = 1", "a = 1.0", false},
      {"a < 1", "a > 1", false},
      {"a IN (1, 2)", "a IN (1)", false},
      {"UPPER(a)", "UCASE(a)", true},
      {"''", "NULL", false},
      {"CASE a WHEN 1 THEN 2 END", "CASE WHEN a = 1 THEN 2 ELSE NULL END", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(SameTree(ParseSql(c.a).get(), ParseSql(c.b).get()), c.same);
  }
  EXPECT_TRUE(SameTree(nullptr, nullptr));
  EXPECT_FALSE(SameTree(ParseSql("a").get(), nullptr));
}

}  // namespace
}  // namespace tessil::test
