// Key arithmetic: compare lengths, completing a leading part with the lowest
// or highest bytes, and stepping a key to its neighbour in index order.
#include <gtest/gtest.h>

#include "engine/cursors/cursor_keys.h"
#include "engine/locale/locale_list.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

class CursorKeysTest : public CursorTest {
 protected:
  TCursorKeys KeysOf(uint8_t index) const {
    return TCursorKeys(table_->IndexFile().Definition(index), table_->DataFile());
  }
  TKeyBytes KeyOf(const TCursorKeys& keys, const TPerson& person) const {
    return keys.BuildKey(Values(person).data());
  }
};

TKeyBytes Bytes(std::initializer_list<int> values) {
  TKeyBytes bytes;
  for (int value : values)
    bytes.push_back(uint8_t(value));
  return bytes;
}

TEST_F(CursorKeysTest, CompareLengthsCountWholeFieldsAndCharacters) {
  const TCursorKeys keys = KeysOf(kByCityScore);  // City (11 bytes), Score (4), RecordID
  EXPECT_EQ(keys.FieldCount(), 2u);
  EXPECT_EQ(keys.KeySize(), 1 + 11 + 1 + 4 + 4);
  EXPECT_EQ(keys.CompareLength(1), 12u);
  EXPECT_EQ(keys.CompareLength(2), 17u);
  EXPECT_EQ(keys.CompareLength(0, 3), 4u);
  EXPECT_EQ(keys.CompareLength(1, 2), 15u);
}

// NextKey and PriorKey carry and borrow like digits, the other way round in
// a descending field, and stop at the extremes.
TEST_F(CursorKeysTest, SteppingKeys) {
  struct TCase {
    uint8_t index;
    TKeyBytes key;
    uint32_t meaningful;
    TKeyBytes next;
    TKeyBytes prior;
  };
  const TCase cases[] = {
      {kById, Bytes({1, 0x80, 0, 0, 5}), 5, Bytes({1, 0x80, 0, 0, 6}), Bytes({1, 0x80, 0, 0, 4})},
      {kById, Bytes({1, 0x7F, 0xFF, 0xFF, 0xFF}), 5, Bytes({1, 0x80, 0, 0, 0}),
       Bytes({1, 0x7F, 0xFF, 0xFF, 0xFE})},
      {kById, Bytes({1, 0x80, 0, 0, 0}), 5, Bytes({1, 0x80, 0, 0, 1}),
       Bytes({1, 0x7F, 0xFF, 0xFF, 0xFF})},
      {kById, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 5, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFE})},
      {kById, Bytes({0, 0, 0, 0, 0}), 5, Bytes({0, 0, 0, 0, 1}), Bytes({0, 0, 0, 0, 0})},
      // Only the meaningful bytes step.
      {kById, Bytes({1, 0x80, 0, 0, 5}), 1, Bytes({2, 0x80, 0, 0, 5}), Bytes({0, 0x80, 0, 0, 5})},
      // Descending: the next score is the smaller one.
      {kByScoreDesc, Bytes({1, 0x80, 0, 0, 5, 9, 9, 9, 9}), 5,
       Bytes({1, 0x80, 0, 0, 4, 9, 9, 9, 9}), Bytes({1, 0x80, 0, 0, 6, 9, 9, 9, 9})},
      {kByScoreDesc, Bytes({1, 0x80, 0, 1, 0, 9, 9, 9, 9}), 5,
       Bytes({1, 0x80, 0, 0, 0xFF, 9, 9, 9, 9}), Bytes({1, 0x80, 0, 1, 1, 9, 9, 9, 9})},
  };
  for (const TCase& c : cases) {
    const TCursorKeys keys = KeysOf(c.index);
    TKeyBytes next = c.key;
    keys.NextKey(next.data(), c.meaningful);
    EXPECT_EQ(next, c.next);
    TKeyBytes prior = c.key;
    keys.PriorKey(prior.data(), c.meaningful);
    EXPECT_EQ(prior, c.prior);
  }
}

TEST_F(CursorKeysTest, PaddingMakesTheSmallestAndLargestKeysOfAPrefix) {
  const TCursorKeys keys = KeysOf(kByCityScore);
  const TPerson oslo{.score = 3, .city = "Oslo"};
  const uint32_t length = keys.CompareLength(1);
  TKeyBytes low = KeyOf(keys, oslo);
  TKeyBytes high = low;
  keys.PadKeyLow(low.data(), length);
  keys.PadKeyHigh(high.data(), length);
  EXPECT_EQ(TKeyBytes(low.begin() + length, low.end()), TKeyBytes(keys.KeySize() - length, 0));
  EXPECT_EQ(TKeyBytes(high.begin() + length, high.end()), TKeyBytes(keys.KeySize() - length, 0xFF));
  for (const TPerson& other : {TPerson{.score = -5, .city = "Oslo"},
                               TPerson{.score = 99, .city = "Oslo"}, TPerson{.city = "Oslo"}}) {
    const TKeyBytes key = KeyOf(keys, other);
    EXPECT_LT(keys.Compare(low.data(), key.data()), 0);
    EXPECT_GT(keys.Compare(high.data(), key.data()), 0);
  }
  // A descending field is padded the other way round; the RecordID never.
  const TCursorKeys descending = KeysOf(kByScoreDesc);
  EXPECT_EQ(descending.LowestKey(), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(descending.HighestKey(), Bytes({0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  for (const int32_t score : {-7, 0, 7}) {
    const TKeyBytes key = KeyOf(descending, {.score = score});
    EXPECT_LT(descending.Compare(descending.LowestKey().data(), key.data()), 0);
    EXPECT_GT(descending.Compare(descending.HighestKey().data(), key.data()), 0);
  }
}

// Under a locale, characters that collate equal are stepped over together:
// every lone byte from 0x80 on reads as the same replacement character.
TEST_F(CursorKeysTest, SteppingPastCharactersThatCollateEqual) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Word", kTypeString, 4)};
  definition.indexes = {MakeIndex("", {1}, true)};
  definition.attributes.locale_id = kGermanLocale;
  TDataTable& table = folder_object_->CreateTableObject("words", definition);
  const TCursorKeys keys(table.IndexFile().Definition(0), table.DataFile());
  const TKeyBytes start = Bytes({1, 'a', 0xC3, 0, 0, 0});
  TKeyBytes prior = start;
  keys.PriorKey(prior.data(), 3);
  EXPECT_LT(prior[2], 0x80);
  EXPECT_LT(keys.Compare(prior.data(), start.data()), 0);
  TKeyBytes next = Bytes({1, 'a', 'b', 0, 0, 0});
  keys.NextKey(next.data(), 3);
  EXPECT_GT(keys.Compare(next.data(), Bytes({1, 'a', 'b', 0, 0, 0}).data()), 0);
  EXPECT_LT(keys.Compare(next.data(), Bytes({1, 'a', 'c', 0, 0, 0}).data()), 0);
  folder_object_->CloseTableObject(table);
}

}  // namespace
}  // namespace tessil
