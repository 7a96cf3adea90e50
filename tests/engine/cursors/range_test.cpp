// Ranges: inclusive ends, open ends, empty ranges, a leading part of a
// composite key, descending and case-insensitive indexes, with their counts
// and sequence numbers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

// A start or end left empty makes that side of the range open; a field count of 0 compares every
// field of the key, 1 only the leading field; inside is the model's test for the rows the range
// should show.
struct TRangeCase {
  const char* what;
  uint8_t index;
  std::optional<TPerson> start;
  uint32_t start_fields;
  std::optional<TPerson> end;
  uint32_t end_fields;
  std::function<bool(const TPerson&)> inside;
};

// Each builder fills only the fields that its index reads and leaves the others defaulted.
TPerson Id(int32_t id) {
  return {.id = id};
}
TPerson Name(std::string name) {
  return {.name = std::move(name)};
}
TPerson CityScore(std::string city, int32_t score) {
  return {.score = score, .city = std::move(city)};
}
TPerson Score(int32_t score) {
  return {.score = score};
}

const TRangeCase kCases[] = {
    {"ids 3 to 7", kById, Id(3), 0, Id(7), 0,
     [](const TPerson& p) { return p.id >= 3 && p.id <= 7; }},
    {"open start", kById, std::nullopt, 0, Id(4), 0, [](const TPerson& p) { return p.id <= 4; }},
    {"open end", kById, Id(10), 0, std::nullopt, 0, [](const TPerson& p) { return p.id >= 10; }},
    {"start after end", kById, Id(8), 0, Id(5), 0, [](const TPerson&) { return false; }},
    {"beyond the keys", kById, Id(61), 0, Id(70), 0, [](const TPerson&) { return false; }},
    {"one city of two fields", kByCityScore, CityScore("Oslo", 0), 1, CityScore("Oslo", 0), 1,
     [](const TPerson& p) { return p.city == "Oslo"; }},
    {"across cities", kByCityScore, CityScore("Oslo", 2), 0, CityScore("Rome", 1), 0,
     [](const TPerson& p) {
       // In city order Lima sorts first, so Lima rows fall outside; the range runs from Oslo with
       // score 2 up to Rome with score 1.
       return (p.city == "Oslo" && p.score >= 2) || (p.city == "Rome" && p.score <= 1);
     }},
    {"descending", kByScoreDesc, Score(5), 0, Score(2), 0,
     [](const TPerson& p) { return p.score >= 2 && p.score <= 5; }},
    {"descending, wrong way round", kByScoreDesc, Score(2), 0, Score(5), 0,
     [](const TPerson&) { return false; }},
    {"case-insensitive", kByNameCI, Name("BOB"), 0, Name("bob"), 0,
     [](const TPerson& p) { return Upper(p.name) == "BOB"; }},
    {"case counts", kByName, Name("bob"), 0, Name("bob"), 0,
     [](const TPerson& p) { return p.name == "bob"; }},
};

class RangeTest : public CursorTest {
 protected:
  // With id % 6, id % 7 and id % 3 the names, scores and cities repeat in cycles of different
  // lengths, so most key combinations recur, and "bob" appears in three casings.
  void SetUp() override {
    CursorTest::SetUp();
    const char* names[] = {"ann", "bob", "Bob", "cy", "BOB", "dora"};
    const char* cities[] = {"Oslo", "Rome", "Lima"};
    // Enough rows for leaves of several pages.
    for (int32_t id = 1; id <= 60; ++id)
      Add(id, names[id % 6], id % 7, cities[id % 3]);
  }

  // The start and end buffers live until SetRange returns; a side left empty passes a null record,
  // which opens that end.
  void Apply(TDataCursor& cursor, const TRangeCase& c) const {
    const auto record = [&](const std::optional<TPerson>& end) {
      return end ? Values(*end) : std::vector<uint8_t>();
    };
    const std::vector<uint8_t> start = record(c.start);
    const std::vector<uint8_t> end = record(c.end);
    cursor.SetRange({.record = c.start ? start.data() : nullptr, .field_count = c.start_fields},
                    {.record = c.end ? end.data() : nullptr, .field_count = c.end_fields});
  }
};

TEST_F(RangeTest, EachRangeShowsExactlyItsRecords) {
  for (const TRangeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TDataCursor> cursor = OpenCursor(c.index);
    Apply(*cursor, c);
    std::vector<TPerson> inside;
    for (const TPerson& row : Ordered(rows_, c.index)) {
      if (c.inside(row)) inside.push_back(row);
    }
    // The expected ids come from the model in index order, filtered by the case's own test.
    const std::vector<int32_t> expected = IdsOf(inside);
    EXPECT_EQ(cursor->GetRecordCount(), int32_t(expected.size()));
    cursor->MoveToBeginning();
    EXPECT_EQ(cursor->AtEnd(), expected.empty());
    std::vector<uint8_t> record(cursor->RecordSize());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
      EXPECT_EQ(IdOf(record.data()), expected[i]);
      EXPECT_EQ(cursor->GetSequenceNumber(), int32_t(i + 1));
    }
    EXPECT_NE(cursor->GetNextRecord(record.data()), 0);
    cursor->MoveToEnd();
    EXPECT_EQ(ReadIds(*cursor, false), std::vector<int32_t>(expected.rbegin(), expected.rend()));
    if (!expected.empty()) {
      // Going to the last sequence number works, while going one past it fails and leaves the end
      // flag set.
      EXPECT_TRUE(cursor->GotoSequenceNumber(int32_t(expected.size())));
      EXPECT_FALSE(cursor->GotoSequenceNumber(int32_t(expected.size()) + 1));
      EXPECT_TRUE(cursor->AtEnd());
    }
  }
}

// A strict bound becomes an inclusive one through the key arithmetic:
// "after this key" starts at its successor, "before it" ends at its
// predecessor, also over a leading part of a key.
TEST_F(RangeTest, ExclusiveEndsThroughTheKeyArithmetic) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  const TCursorKeys& keys = cursor->Keys();
  // Incrementing the key of id 3 gives its successor and decrementing the key of id 7 gives its
  // predecessor, so the inclusive range holds exactly ids 4 to 6.
  TKeyBytes after = keys.BuildKey(Values(Id(3)).data());
  TKeyBytes before = keys.BuildKey(Values(Id(7)).data());
  keys.NextKey(after.data(), keys.KeySize());
  keys.PriorKey(before.data(), keys.KeySize());
  cursor->SetRange({.key = after.data()}, {.key = before.data()});
  cursor->MoveToBeginning();
  EXPECT_EQ(ReadIds(*cursor), (std::vector<int32_t>{4, 5, 6}));

  // Cities after "Oslo": the next value of the city part, the rest lowest.
  cursor->SwitchIndexNumber(kByCityScore);
  const TCursorKeys& city_keys = cursor->Keys();
  // Only the city part, of this byte length, is incremented; padding the rest low makes the start
  // the first key of the next city, so the range begins at Rome.
  const uint32_t city = city_keys.CompareLength(1);
  TKeyBytes start = city_keys.BuildKey(Values(CityScore("Oslo", 0)).data());
  city_keys.NextKey(start.data(), city);
  city_keys.PadKeyLow(start.data(), city);
  cursor->SetRange({.key = start.data()}, {});
  std::vector<TPerson> expected;
  for (const TPerson& row : Ordered(rows_, kByCityScore)) {
    if (row.city > "Oslo") expected.push_back(row);
  }
  cursor->MoveToBeginning();
  EXPECT_EQ(ReadIds(*cursor), IdsOf(expected));
}

TEST_F(RangeTest, SearchesStayInsideTheRange) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  Apply(*cursor, kCases[0]);  // ids 3 to 7
  std::vector<uint8_t> found(cursor->RecordSize());
  // A nearest search below the range fails but stops on the first record inside it, id 3; above
  // the range it stops on id 7 and leaves the cursor at the end.
  EXPECT_FALSE(cursor->FindKey({.record = Values(Id(1)).data(), .nearest = true}, found.data()));
  EXPECT_EQ(IdOf(found.data()), 3);
  EXPECT_FALSE(cursor->FindKey({.record = Values(Id(9)).data(), .nearest = true}, found.data()));
  EXPECT_EQ(IdOf(found.data()), 7);
  EXPECT_TRUE(cursor->AtEnd());
  EXPECT_FALSE(cursor->FindKey({.record = Values(Id(9)).data()}));
  EXPECT_TRUE(cursor->FindKey({.record = Values(Id(5)).data()}));
  // Id 5 is the third of ids 3 to 7, so its sequence number within the range is 3.
  EXPECT_EQ(cursor->GetSequenceNumber(), 3);
}

TEST_F(RangeTest, SwitchingTheIndexOrCancellingEndsTheRange) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor(kByName);
  Apply(*cursor, kCases[std::size(kCases) - 1]);
  EXPECT_TRUE(cursor->RangeActive());
  cursor->SwitchIndexNumber(kById);
  EXPECT_FALSE(cursor->RangeActive());
  EXPECT_EQ(cursor->GetRecordCount(), 60);
  Apply(*cursor, kCases[0]);
  // Sequence 2 within ids 3 to 7 is id 4; after cancelling, the same record keeps its place and is
  // the fourth of all 60.
  ASSERT_TRUE(cursor->GotoSequenceNumber(2));  // id 4
  cursor->CancelRange();
  EXPECT_EQ(cursor->GetRecordCount(), 60);
  EXPECT_EQ(cursor->GetSequenceNumber(), 4);
}

TEST_F(RangeTest, ARangeFollowsChangesOfTheTable) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  Apply(*cursor, kCases[0]);  // ids 3 to 7
  // Index 4 of the model is id 5, which lies inside the range, while id 6000 lies above it, so the
  // count falls from 5 to 4.
  Remove(4);                  // id 5
  Add(6'000, "zed");          // outside
  EXPECT_EQ(cursor->GetRecordCount(), 4);
  cursor->MoveToBeginning();
  EXPECT_EQ(ReadIds(*cursor), (std::vector<int32_t>{3, 4, 6, 7}));
}

}  // namespace
}  // namespace tessil
