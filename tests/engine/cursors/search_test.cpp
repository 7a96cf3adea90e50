// Key searches, locating by values, and switching the current index.
#include <gtest/gtest.h>

#include "consts/error_codes.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

class SearchTest : public CursorTest {
 protected:
  void SetUp() override {
    CursorTest::SetUp();
    Add(1, "dora", 3, "Oslo");
    Add(2, "bob", 5, "Rome");
    Add(3, "Bob", 1, "Oslo");
    Add(4, "ann", 5, "Lima");
    Add(5, "bob", 2, "Rome");
    Add(6, "cy", 4, "");
  }

  int32_t CurrentId(TDataCursor& cursor) const {
    std::vector<uint8_t> record(cursor.RecordSize());
    return cursor.GetCurrentRecord(record.data()) == 0 ? IdOf(record.data()) : -1;
  }
  // A values record of "people" with these values.
  std::vector<uint8_t> With(int32_t id, std::string name, int32_t score = 0,
                            std::string city = "") const {
    return Values({.id = id, .name = std::move(name), .score = score, .city = std::move(city)});
  }
};

TEST_F(SearchTest, FindKeyExactNearestAndMissing) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  std::vector<uint8_t> found(cursor->RecordSize());
  // Exact: the record comes back and the cursor stands on it.
  EXPECT_TRUE(cursor->FindKey({.record = With(4, "").data()}, found.data()));
  EXPECT_EQ(IdOf(found.data()), 4);
  EXPECT_EQ(cursor->GetSequenceNumber(), 4);
  // Missing, without nearest: nothing moves.
  EXPECT_FALSE(cursor->FindKey({.record = With(40, "").data()}, found.data()));
  EXPECT_EQ(IdOf(found.data()), 4);
  EXPECT_EQ(CurrentId(*cursor), 4);
  // Nearest above every key: the last record, with the end flag.
  EXPECT_FALSE(cursor->FindKey({.record = With(40, "").data(), .nearest = true}, found.data()));
  EXPECT_EQ(IdOf(found.data()), 6);
  EXPECT_TRUE(cursor->AtEnd());
  // Nearest between keys: the next one.
  Remove(2);  // id 3
  EXPECT_FALSE(cursor->FindKey({.record = With(3, "").data(), .nearest = true}, found.data()));
  EXPECT_EQ(IdOf(found.data()), 4);
}

// Searches by a leading part: a whole field of two, the characters of a
// String, or every field of a non-unique index (whose keys end in the
// RecordID); each finds the first match in index order.
TEST_F(SearchTest, FindKeyByLeadingPart) {
  struct TCase {
    uint8_t index;
    std::vector<uint8_t> values;
    uint32_t fields;
    uint32_t partial;
    bool found;
    int32_t id;
  };
  const TCase cases[] = {
      {kByName, With(0, "bob"), 0, 0, true, 2},
      {kByName, With(0, "bo"), 0, 2, true, 2},
      {kByName, With(0, "bz"), 0, 1, true, 2},
      {kByName, With(0, "bz"), 0, 0, false, 0},
      {kByNameCI, With(0, "BOB"), 0, 0, true, 2},
      {kByCityScore, With(0, "", 0, "Rome"), 1, 0, true, 5},
      {kByCityScore, With(0, "", 0, "Ro"), 0, 2, true, 5},
      {kByCityScore, With(0, "", 9, "Oslo"), 0, 0, false, 0},
      {kByScoreDesc, With(0, "", 5), 0, 0, true, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.id));
    std::unique_ptr<TDataCursor> cursor = OpenCursor(c.index);
    ASSERT_TRUE(cursor->GotoSequenceNumber(6));
    const int32_t before = CurrentId(*cursor);
    const TKeySearch search{
        .record = c.values.data(), .field_count = c.fields, .partial_length = c.partial};
    EXPECT_EQ(cursor->FindKey(search), c.found);
    EXPECT_EQ(CurrentId(*cursor), c.found ? c.id : before);
  }
}

TEST_F(SearchTest, FindRecordKeyAndFindNearestRecord) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor(kByCityScore);
  std::vector<uint8_t> found(cursor->RecordSize());
  // Any record with the same values matches, whatever its RecordID.
  EXPECT_TRUE(cursor->FindRecordKey(With(0, "", 1, "Oslo").data(), found.data()));
  EXPECT_EQ(IdOf(found.data()), 3);
  EXPECT_FALSE(cursor->FindRecordKey(With(0, "", 2, "Oslo").data(), found.data()));
  EXPECT_TRUE(cursor->FindNearestRecord(With(0, "", 9, "Oslo").data(), 1));
  EXPECT_EQ(CurrentId(*cursor), 3);
  EXPECT_FALSE(cursor->FindNearestRecord(With(0, "", 9, "Oslo").data(), 0));
  EXPECT_EQ(CurrentId(*cursor), 5);  // the next key: Rome, 2
}

TEST_F(SearchTest, LocateWithAndWithoutAFittingIndex) {
  struct TCase {
    std::vector<uint16_t> fields;
    std::vector<uint8_t> values;
    uint32_t partial;
    bool case_insensitive;
    int32_t id;  // 0: none
  };
  const TCase cases[] = {
      {{4}, With(0, "", 0, "Lima"), 0, false, 4},     // ByCityScore fits
      {{4, 3}, With(0, "", 2, "Rome"), 0, false, 5},  // both of its fields
      {{3, 4}, With(0, "", 2, "Rome"), 0, false, 5},  // no index: a scan
      {{2}, With(0, "BOB"), 0, false, 0},             // ByName, case counts
      {{2}, With(0, "BOB"), 0, true, 2},              // ByNameCI, not ByName
      {{2, 3}, With(0, "BOB", 1), 0, true, 3},        // a scan, case aside
      {{2}, With(0, "dox"), 2, false, 1},             // the first two letters
      {{3, 2}, With(0, "cyx", 4), 2, false, 6},       // a scan, partial
      {{3, 2}, With(0, "cyx", 4), 3, false, 0},
  };
  for (const uint8_t order : {kById, kByScoreDesc, kNaturalOrder}) {
    std::unique_ptr<TDataCursor> cursor = OpenCursor(order);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::to_string(order) + " " + std::to_string(c.fields[0]) + " " +
                   std::to_string(c.id));
      ASSERT_TRUE(cursor->GotoSequenceNumber(2) || order == kNaturalOrder);
      const int32_t before = CurrentId(*cursor);
      std::vector<uint8_t> found(cursor->RecordSize());
      const TLocateRequest request{.fields = c.fields,
                                   .values = c.values.data(),
                                   .partial_length = c.partial,
                                   .case_insensitive = c.case_insensitive};
      EXPECT_EQ(cursor->Locate(request, found.data()), c.id != 0);
      EXPECT_EQ(CurrentId(*cursor), c.id != 0 ? c.id : before);
      if (c.id != 0) {
        EXPECT_EQ(IdOf(found.data()), c.id);
      }
    }
  }
}

TEST_F(SearchTest, SwitchingTheIndexKeepsTheRecord) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  ASSERT_TRUE(cursor->GotoSequenceNumber(3));
  cursor->SwitchIndex("byname");  // letter case aside
  EXPECT_EQ(cursor->IndexNumber(), kByName);
  EXPECT_EQ(CurrentId(*cursor), 3);
  EXPECT_EQ(cursor->GetSequenceNumber(), 1);  // "Bob" sorts before "ann"
  cursor->SwitchIndex("ByName");              // the current one: nothing
  EXPECT_EQ(cursor->GetSequenceNumber(), 1);
  cursor->SwitchIndexNumber(kNaturalOrder);
  EXPECT_EQ(cursor->GetPhysicalRecordNumber(), 3);
  cursor->SwitchIndex("");  // the primary index
  EXPECT_EQ(cursor->IndexNumber(), kById);
  EXPECT_EQ(CurrentId(*cursor), 3);
  try {
    cursor->SwitchIndex("ByNothing");
    FAIL() << "an unknown index was selected";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_INVALIDINDEXNAME);
    EXPECT_EQ(error.ErrorIndex(), "ByNothing");
  }
  EXPECT_EQ(cursor->IndexNumber(), kById);
}

TEST_F(SearchTest, SyncToCursorFindsTheOtherCursorsRecord) {
  std::unique_ptr<TDataCursor> by_name = OpenCursor(kByName);
  std::unique_ptr<TDataCursor> by_id = OpenCursor(kById);
  ASSERT_TRUE(by_name->GotoSequenceNumber(3));  // Bob, ann, bob (id 2)
  by_id->SyncToCursor(*by_name);
  EXPECT_EQ(CurrentId(*by_id), 2);
  EXPECT_EQ(by_id->GetSequenceNumber(), 2);
  by_name->MoveToBeginning();
  try {
    by_id->SyncToCursor(*by_name);
    FAIL() << "synchronised to no record";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_RECNOTFOUND);
  }
}

TEST_F(SearchTest, SyncToCursorRefusesACursorOnATableOfAnotherShape) {
  TTableDefinition wide = PeopleTable();
  wide.fields.push_back(
      MakeField(static_cast<uint16_t>(wide.fields.size() + 1), "Notes", kTypeString, 250));
  folder_object_->CloseTableObject(folder_object_->CreateTableObject("wide", wide));
  TDataTable& table = folder_object_->OpenTableByName("wide", {});
  TPerson ann{.id = 1, .name = "ann"};
  TPeopleWriter(table).Insert(ann);
  folder_object_->CloseTableObject(table);
  std::unique_ptr<TDataCursor> other = TDataCursor::Create(*folder_object_);
  other->SetTableName("wide");
  other->OpenCursor();
  ASSERT_TRUE(other->GotoSequenceNumber(1));
  std::unique_ptr<TDataCursor> by_id = OpenCursor(kById);
  EXPECT_EQ(test::ErrorOf([&] { by_id->SyncToCursor(*other); }), TESSIL_RECNOTFOUND);
}

}  // namespace
}  // namespace tessil
