// TRecordsBitmap checked against a plain vector of flags: random sets of
// every density (so that all-zero and all-one words occur) over sizes that
// end inside, at and just past a word.
#include "engine/cursors/filters/records_bitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tessil {
namespace {

// Flags of records 1 ... size, [0] unused.
using TModel = std::vector<bool>;

// Pairs a bitmap with a flag vector holding the same records, so every operation can be applied to
// both and the results compared.
struct TPair {
  TRecordsBitmap bitmap;
  TModel model;
};

// Sets each record 1 ... size with probability `density`; densities 0 and 1 give all-clear and
// all-set bitmaps. The shared generator advances with each call, so a pair depends on the calls
// made before it.
TPair RandomPair(uint32_t size, double density, std::mt19937& random) {
  TPair pair{TRecordsBitmap(size), TModel(size + 1, false)};
  std::bernoulli_distribution set(density);
  for (uint32_t record = 1; record <= size; ++record) {
    if (!set(random)) continue;
    pair.bitmap.Include(record);
    pair.model[record] = true;
  }
  return pair;
}

void ExpectSame(const TRecordsBitmap& bitmap, const TModel& model) {
  // The model is one longer than the bitmap's size because its slot 0 is unused.
  ASSERT_EQ(bitmap.Size() + 1, model.size());
  uint32_t count = 0;
  for (uint32_t record = 1; record < model.size(); ++record) {
    ASSERT_EQ(bitmap.Test(record), bool(model[record])) << "record " << record;
    count += model[record] ? 1 : 0;
  }
  EXPECT_EQ(bitmap.Count(), count);
  // Records 0 and Size() + 1 lie outside 1 ... size, so Test must report both clear.
  EXPECT_FALSE(bitmap.Test(0));
  EXPECT_FALSE(bitmap.Test(bitmap.Size() + 1));
}

// The k-th set record after (before) `from` in the model; 0 for none.
uint32_t ModelFind(const TModel& model, uint32_t from, uint32_t k, bool forward) {
  // Signed and 64-bit so that stepping back from 1 reaches 0 and stops instead of wrapping; with
  // records 2 and 5 set, from 0 forward with k = 2 returns 5, and from 0 backward returns 0.
  int64_t record = from;
  const int64_t size = int64_t(model.size()) - 1;
  while (true) {
    record += forward ? 1 : -1;
    if (record < 1 || record > size) return 0;
    if (model[size_t(record)] && --k == 0) return uint32_t(record);
  }
}

// 31, 32, 33, 64 and 95 sit just below, at and just past multiples of 32.
constexpr uint32_t kSizes[] = {1, 31, 32, 33, 64, 95, 200, 1000};
constexpr double kDensities[] = {0.0, 0.02, 0.5, 0.98, 1.0};

TEST(RecordsBitmapTest, SearchesAndCountsMatchTheModel) {
  std::mt19937 random(7);
  for (const uint32_t size : kSizes) {
    for (const double density : kDensities) {
      SCOPED_TRACE(testing::Message() << "size " << size << " density " << density);
      const TPair pair = RandomPair(size, density, random);
      ExpectSame(pair.bitmap, pair.model);
      // Starting at 0 and at size + 1 also checks searches that begin outside the records.
      for (uint32_t from = 0; from <= size + 1; ++from) {
        for (const uint32_t k : {1u, 2u, 33u}) {
          uint32_t next = from;
          const uint32_t expected_next = ModelFind(pair.model, from, k, true);
          ASSERT_EQ(pair.bitmap.FindNext(next, k), expected_next != 0) << from << " k " << k;
          // When no k-th record exists, the search must leave its argument unchanged.
          EXPECT_EQ(next, expected_next != 0 ? expected_next : from);
          uint32_t prior = from;
          const uint32_t expected_prior = ModelFind(pair.model, from, k, false);
          ASSERT_EQ(pair.bitmap.FindPrior(prior, k), expected_prior != 0) << from << " k " << k;
          EXPECT_EQ(prior, expected_prior != 0 ? expected_prior : from);
        }
        uint32_t through = 0;
        // Counts records 1 ... from, clamped at size, so for from = size + 1 the count equals
        // Count().
        for (uint32_t record = 1; record <= std::min(from, size); ++record)
          through += pair.model[record] ? 1 : 0;
        EXPECT_EQ(pair.bitmap.CountThrough(from), through);
      }
    }
  }
}

TEST(RecordsBitmapTest, SetOperationsMatchTheModel) {
  std::mt19937 random(11);
  for (const uint32_t size : kSizes) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    TPair a = RandomPair(size, 0.5, random);
    // The other operand is shorter: records beyond it count as clear.
    const TPair b = RandomPair(size / 2 + 1, 0.5, random);
    // Records past b's model count as clear, as AndWith and OrWith must treat them.
    const auto other = [&](uint32_t record) { return record < b.model.size() && b.model[record]; };

    TPair both = a;
    both.bitmap.AndWith(b.bitmap);
    for (uint32_t r = 1; r <= size; ++r)
      both.model[r] = a.model[r] && other(r);
    ExpectSame(both.bitmap, both.model);

    TPair either = a;
    either.bitmap.OrWith(b.bitmap);
    for (uint32_t r = 1; r <= size; ++r)
      either.model[r] = a.model[r] || other(r);
    ExpectSame(either.bitmap, either.model);

    TPair inverted = a;
    inverted.bitmap.Invert();
    for (uint32_t r = 1; r <= size; ++r)
      inverted.model[r] = !a.model[r];
    ExpectSame(inverted.bitmap, inverted.model);

    a.bitmap.SetAll();
    ExpectSame(a.bitmap, TModel(size + 1, true));
    a.model.assign(size + 1, true);
    a.model[0] = false;
    a.bitmap.Clear();
    ExpectSame(a.bitmap, TModel(size + 1, false));
  }
}

TEST(RecordsBitmapTest, ResizingKeepsNoRecordAboveTheSize) {
  TRecordsBitmap bitmap(70);
  bitmap.SetAll();
  // Shrinking to 40 drops records 41 ... 70 from the count.
  bitmap.SetSize(40);
  EXPECT_EQ(bitmap.Count(), 40u);
  // Growing again brings back no record that was cut off.
  bitmap.SetSize(70);
  EXPECT_EQ(bitmap.Count(), 40u);
  EXPECT_FALSE(bitmap.Test(41));
  bitmap.Include(71);  // outside: ignored
  bitmap.Exclude(0);
  EXPECT_EQ(bitmap.Count(), 40u);
  bitmap.Invert();
  // Invert works within size 70: records 1 ... 40 become clear and 41 ... 70 set, so 70 - 40 = 30
  // and the first set record is 41.
  EXPECT_EQ(bitmap.Count(), 30u);
  uint32_t record = 0;
  ASSERT_TRUE(bitmap.FindNext(record));
  EXPECT_EQ(record, 41u);
}

}  // namespace
}  // namespace tessil
