// Navigation in physical and index order, sequence numbers and positions,
// checked against a model of the rows over random inserts and deletes.
#include <gtest/gtest.h>

#include <random>

#include "consts/error_codes.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

constexpr const char* kNames[] = {"ann", "Bob", "bob", "cy", "", "dora", "Ann", "eve"};
constexpr const char* kCities[] = {"", "Oslo", "Rome", "Lima"};

// The ids of the live records a cursor shows from the beginning; physical
// order shows deleted slots too, which a caller skips by their state.
std::vector<int32_t> LiveIds(TDataCursor& cursor, bool forward) {
  // The conditional is used only for its side effect, choosing which end the read starts from.
  forward ? cursor.MoveToBeginning() : cursor.MoveToEnd();
  std::vector<int32_t> ids;
  std::vector<uint8_t> record(cursor.RecordSize());
  // Reading stops at the first nonzero return, such as the end or beginning code, so the loop
  // needs no count of records.
  while ((forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data())) ==
         0) {
    // Physical order also returns deleted slots, and the status byte is what tells them apart;
    // index orders are expected to return live records only.
    if (record[kRecordStatusOffset] == kRecordLive) ids.push_back(IdOf(record.data()));
  }
  return ids;
}

// A failed read is reported by the expectation, but the id is still taken from whatever the buffer
// holds.
int32_t CurrentId(TDataCursor& cursor) {
  std::vector<uint8_t> record(cursor.RecordSize());
  EXPECT_EQ(cursor.GetCurrentRecord(record.data()), 0);
  return IdOf(record.data());
}

class NavigationTest : public CursorTest {
 protected:
  // random() % 10 < 7 takes seven of ten values, so about seventy percent of the changes are
  // inserts; an empty model always inserts, so Remove is never given an empty range.
  void RandomChanges(std::mt19937& random, int count) {
    for (int i = 0; i < count; ++i) {
      if (rows_.empty() || random() % 10 < 7) {
        Add(next_id_++, kNames[random() % std::size(kNames)], int32_t(random() % 7),
            kCities[random() % std::size(kCities)]);
      } else {
        Remove(random() % rows_.size());
      }
    }
  }

  // Sequence numbers and positions of every record of an index order.
  void ExpectSequencesAndPositions(TDataCursor& cursor, const std::vector<int32_t>& expected) {
    // For each sequence number the position is saved, the cursor is moved to the end, and the
    // position is restored; the move away means GotoPosition has to do the work itself rather than
    // leave the cursor where it was.
    std::vector<uint8_t> position(cursor.PositionSize());
    for (int32_t k = 1; k <= int32_t(expected.size()); ++k) {
      SCOPED_TRACE("sequence " + std::to_string(k));
      ASSERT_TRUE(cursor.GotoSequenceNumber(k));
      EXPECT_EQ(CurrentId(cursor), expected[size_t(k - 1)]);
      EXPECT_EQ(cursor.GetSequenceNumber(), k);
      cursor.GetPosition(position.data());
      cursor.MoveToEnd();
      EXPECT_TRUE(cursor.GotoPosition(position.data()));
      EXPECT_EQ(cursor.GetSequenceNumber(), k);
    }
  }

  // Positions in physical order are slot numbers, deleted slots included.
  void ExpectPhysicalPositions(TDataCursor& cursor) {
    std::vector<uint8_t> position(cursor.PositionSize());
    // This counts slots, deleted ones included, so it can exceed the record count.
    const int32_t slots = cursor.GetLastRecordNumber();
    for (int32_t slot = 1; slot <= slots; ++slot) {
      // In physical order GotoSequenceNumber takes a slot number, as the single-slot test below
      // also shows.
      ASSERT_TRUE(cursor.GotoSequenceNumber(slot));
      cursor.GetPosition(position.data());
      cursor.MoveToEnd();
      EXPECT_TRUE(cursor.GotoPosition(position.data()));
      EXPECT_EQ(cursor.GetPhysicalRecordNumber(), slot);
    }
  }

  // MoveBy from either end, within the records and past them.
  void ExpectMoves(TDataCursor& cursor, const std::vector<int32_t>& expected) {
    const int32_t count = int32_t(expected.size());
    cursor.MoveToBeginning();
    // From the beginning, count / 2 + 1 steps land on the zero-based entry count / 2; with five
    // records, three steps reach expected[2].
    cursor.MoveBy(count / 2 + 1);
    EXPECT_EQ(CurrentId(cursor), expected[size_t(count / 2)]);
    // Moving count + 5 from there overshoots the last record and must leave the cursor at the end,
    // where a backward read begins with the last id.
    cursor.MoveBy(count + 5);
    EXPECT_TRUE(cursor.AtEnd());
    EXPECT_EQ(ReadIds(cursor, false).front(), expected.back());
    cursor.MoveToEnd();
    cursor.MoveBy(-count - 5);
    EXPECT_TRUE(cursor.AtBeginning());
    EXPECT_EQ(ReadIds(cursor).front(), expected.front());
  }

  // Ids only grow, so every inserted row has an id that no earlier row had, deleted rows included.
  int32_t next_id_ = 1;
};

TEST_F(NavigationTest, EveryOrderFollowsTheModelOverRandomInsertsAndDeletes) {
  // A fixed seed makes every run apply the same changes.
  std::mt19937 random(16);
  std::vector<std::unique_ptr<TDataCursor>> cursors;
  for (uint8_t index : kPeopleIndexes)
    cursors.push_back(OpenCursor(index));
  std::unique_ptr<TDataCursor> natural = OpenCursor(kNaturalOrder);
  // Six rounds of 25 changes each, with every order checked against the model after each round.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RandomChanges(random, 25);
    for (const auto& cursor : cursors) {
      SCOPED_TRACE("index " + std::to_string(cursor->IndexNumber()));
      const std::vector<int32_t> expected = IdsOf(Ordered(rows_, cursor->IndexNumber()));
      EXPECT_EQ(LiveIds(*cursor, true), expected);
      EXPECT_EQ(LiveIds(*cursor, false), std::vector<int32_t>(expected.rbegin(), expected.rend()));
      EXPECT_EQ(cursor->GetRecordCount(), int32_t(expected.size()));
      ExpectSequencesAndPositions(*cursor, expected);
      ExpectMoves(*cursor, expected);
    }
    EXPECT_EQ(LiveIds(*natural, true), IdsOf(Ordered(rows_, kNaturalOrder)));
    // The natural order counts only live records, even though its reads and positions cover
    // deleted slots.
    EXPECT_EQ(natural->GetRecordCount(), int32_t(rows_.size()));
    ExpectPhysicalPositions(*natural);
  }
}

TEST_F(NavigationTest, PhysicalOrderShowsEverySlotAndNumbersNone) {
  Add(1, "a");
  Add(2, "b");
  Add(3, "c");
  // Remove takes an index into the model, so this deletes the record with id 2 and leaves slot 2
  // deleted between two live slots.
  Remove(1);
  std::unique_ptr<TDataCursor> cursor = OpenCursor(kNaturalOrder);
  std::vector<uint8_t> record(cursor->RecordSize());
  std::vector<uint8_t> states;
  while (cursor->GetNextRecord(record.data()) == 0) {
    states.push_back(record[kRecordStatusOffset]);
    EXPECT_EQ(cursor->GetSequenceNumber(), 0);
  }
  EXPECT_EQ(states, (std::vector<uint8_t>{kRecordLive, kRecordDeleted, kRecordLive}));
  EXPECT_EQ(cursor->GetRecordCount(), 2);
  // Three slots against two records shows that the last record number counts the deleted slot.
  EXPECT_EQ(cursor->GetLastRecordNumber(), 3);
  EXPECT_TRUE(cursor->GotoSequenceNumber(2));
  EXPECT_EQ(cursor->GetPhysicalRecordNumber(), 2);
}

// Empty and one-record tables in both kinds of order.
TEST_F(NavigationTest, EmptyAndSingleRecordTables) {
  for (const bool with_record : {false, true}) {
    if (with_record) Add(7, "only");
    for (const uint8_t order : {kById, kNaturalOrder}) {
      SCOPED_TRACE(std::to_string(with_record) + " " + std::to_string(order));
      std::unique_ptr<TDataCursor> cursor = OpenCursor(order);
      // The 0xAA filling makes the all-zero check below show that a failed GetCurrentRecord clears
      // the buffer.
      std::vector<uint8_t> record(cursor->RecordSize(), 0xAA);
      cursor->MoveToBeginning();
      EXPECT_EQ(cursor->AtEnd(), !with_record);
      EXPECT_EQ(cursor->GetCurrentRecord(record.data()),
                with_record ? TESSIL_BOF : TESSIL_NOCURRREC);
      EXPECT_EQ(record, std::vector<uint8_t>(record.size(), 0));
      EXPECT_EQ(cursor->GetRecordCount(), with_record ? 1 : 0);
      EXPECT_EQ(cursor->GetNextRecord(record.data()), with_record ? 0 : TESSIL_EOF);
      // After one GetNextRecord, MoveBy(0) keeps that record current, so the next read reaches the
      // end.
      cursor->MoveBy(0);
      EXPECT_EQ(cursor->GetCurrentRecord(record.data()), with_record ? 0 : TESSIL_NOCURRREC);
      EXPECT_EQ(cursor->GetNextRecord(record.data()), TESSIL_EOF);
      EXPECT_TRUE(cursor->AtEnd());
      EXPECT_EQ(cursor->GetPriorRecord(record.data()), with_record ? 0 : TESSIL_BOF);
      EXPECT_EQ(cursor->GetPriorRecord(record.data()), TESSIL_BOF);
      EXPECT_EQ(cursor->GetSequenceNumber(), 0);
    }
  }
}

TEST_F(NavigationTest, SequenceNumbersOutsideTheRecordsLeaveAFlag) {
  for (int32_t id = 1; id <= 5; ++id)
    Add(id, "p");
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  EXPECT_FALSE(cursor->GotoSequenceNumber(0));
  EXPECT_TRUE(cursor->AtBeginning());
  EXPECT_FALSE(cursor->GotoSequenceNumber(6));
  EXPECT_TRUE(cursor->AtEnd());
  EXPECT_TRUE(cursor->GotoSequenceNumber(5));
  EXPECT_EQ(CurrentId(*cursor), 5);
}

TEST_F(NavigationTest, PositionOfADeletedRecordLeadsToTheNextOne) {
  for (int32_t id = 1; id <= 4; ++id)
    Add(id, "p");
  for (const uint8_t order : {kById, kNaturalOrder}) {
    std::unique_ptr<TDataCursor> cursor = OpenCursor(order);
    std::vector<uint8_t> position(cursor->PositionSize());
    ASSERT_TRUE(cursor->GotoSequenceNumber(2));
    cursor->GetPosition(position.data());
    // Only the first pass, in id order, deletes id 2; the natural-order pass then saves the
    // position of a slot that is already deleted.
    if (order == kById) Remove(1);  // id 2
    cursor->MoveToBeginning();
    // A deleted slot is still a place in physical order.
    EXPECT_EQ(cursor->GotoPosition(position.data()), order == kNaturalOrder);
    // In id order the cursor lands on the following record, id 3, and GotoPosition returns false;
    // in physical order the deleted slot is still there and its buffer still holds id 2.
    EXPECT_EQ(CurrentId(*cursor), order == kById ? 3 : 2);
    EXPECT_EQ(cursor->ComparePositions(position.data(), position.data()), 0);
  }
}

}  // namespace
}  // namespace tessil
