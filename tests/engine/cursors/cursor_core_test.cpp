// Opening and closing a cursor: names, options, the table's information,
// and reading many records in one bracket with read-ahead.
#include <gtest/gtest.h>

#include "consts/error_codes.h"
#include "engine/cursors/local_cursor.h"
#include "tests/engine/cursors/cursor_test_support.h"

namespace tessil {
namespace {

using CursorCoreTest = CursorTest;

using test::ErrorOf;

TEST_F(CursorCoreTest, TableNamesKeepOnlyTheBareName) {
  const struct {
    std::string given;
    std::string kept;
  } cases[] = {
      {"people", "people"},
      {"/some/folder/people.dat", "people"},
      {"people.DAT", "people"},
      {"  people  ", "people"},
      {std::string(70, 'x'), std::string(60, 'x')},
  };
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
  for (const auto& c : cases) {
    cursor->SetTableName(c.given);
    EXPECT_EQ(cursor->TableName(), c.kept);
    EXPECT_EQ(cursor->DisplayName(), c.kept);
  }
  cursor->SetDisplayName("query (t1)");
  EXPECT_EQ(cursor->DisplayName(), "query (t1)");
}

TEST_F(CursorCoreTest, OpeningAndClosing) {
  Add(1, "a");
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
  cursor->SetTableName("/elsewhere/people.dat");
  cursor->SetOptions({.natural_order_on_open = true});
  cursor->OpenCursor();
  cursor->OpenCursor();  // nothing more
  EXPECT_TRUE(cursor->IsOpen());
  EXPECT_EQ(table_->OpenCount(), 2);
  EXPECT_EQ(folder_object_->UseCount(), 2);  // the folder stays while the cursor is open
  EXPECT_TRUE(cursor->InNaturalOrder());
  EXPECT_TRUE(cursor->AtBeginning());
  EXPECT_EQ(ErrorOf([&] { cursor->SetTableName("other"); }), TESSIL_TABLEOPEN);
  EXPECT_EQ(ErrorOf([&] { cursor->SetOptions({}); }), TESSIL_TABLEOPEN);
  cursor->CloseCursor();
  cursor->CloseCursor();
  EXPECT_FALSE(cursor->IsOpen());
  EXPECT_EQ(table_->OpenCount(), 1);
  EXPECT_EQ(folder_object_->UseCount(), 1);

  cursor->SetTableName("missing");
  EXPECT_EQ(ErrorOf([&] { cursor->OpenCursor(); }), TESSIL_OSENOENT);
  EXPECT_FALSE(cursor->IsOpen());
  EXPECT_EQ(folder_object_->FindOpenTable("missing"), nullptr);
  EXPECT_EQ(folder_object_->UseCount(), 1);
}

TEST_F(CursorCoreTest, TableInformation) {
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  EXPECT_EQ(cursor->FieldCount(), 4u);
  EXPECT_EQ(cursor->RecordSize(), table_->DataFile().RecordSize());
  EXPECT_EQ(cursor->Field(2).name, "Name");
  EXPECT_EQ(cursor->FieldByName("city").field_number, 4);
  EXPECT_EQ(ErrorOf([&] { cursor->Field(5); }), TESSIL_OUTOFRANGE);
  EXPECT_EQ(ErrorOf([&] { cursor->FieldByName("Nope"); }), TESSIL_OUTOFRANGE);
  EXPECT_EQ(cursor->SecondaryIndexCount(), 4u);
  EXPECT_EQ(cursor->IndexDescription(kByCityScore).name, "ByCityScore");
  EXPECT_EQ(ErrorOf([&] { cursor->IndexDescription(9); }), TESSIL_OUTOFRANGE);
  EXPECT_EQ(cursor->PositionSize(), cursor->CurrentIndex().key_size);
  cursor->SwitchIndexNumber(kNaturalOrder);
  EXPECT_EQ(cursor->PositionSize(), 4u);
  EXPECT_GT(cursor->GetTableSize(), 0);
}

// A scan in index order over records stored in key order reads each run of
// neighbouring records with one read, all within one read bracket.
TEST_F(CursorCoreTest, BulkReadsReadAhead) {
  for (int32_t id = 1; id <= 300; ++id)
    Add(id, "r");
  folder_object_->CloseTableObject(*table_);
  writer_.reset();
  table_ = nullptr;
  for (const uint8_t order : {kById, kNaturalOrder}) {
    SCOPED_TRACE(int(order));
    std::unique_ptr<TDataCursor> cursor = OpenCursor(order);
    auto& local = static_cast<TLocalCursor&>(*cursor);
    local.Table().DiscardCaches(false, false, false);
    const uint64_t reads_before = local.Table().DataFile().Statistics().disk_reads;
    std::vector<int32_t> ids;
    cursor->MoveToBeginning();
    const uint16_t last = cursor->ReadRecords(true, 1'000, [&](const uint8_t* record) {
      ids.push_back(IdOf(record));
      return true;
    });
    EXPECT_EQ(last, TESSIL_EOF);
    ASSERT_EQ(ids.size(), 300u);
    EXPECT_EQ(ids.back(), 300);
    const uint64_t reads = local.Table().DataFile().Statistics().disk_reads - reads_before;
    EXPECT_LE(reads, 300u / 20);
    EXPECT_GT(cursor->ReadAheadStatistics().records, 300u - reads);
    cursor->MoveToEnd();
    EXPECT_EQ(cursor->ReadRecords(false, 2, [](const uint8_t*) { return true; }), 0);
    EXPECT_EQ(cursor->GetSequenceNumber(), order == kById ? 299 : 0);
  }
}

// A read bracket ends what it began, whatever the session's change detection
// says by then: here the visitor of a bulk read switches it. Strict detection
// takes the table's read lock, which must not outlive the bracket; lax
// detection takes none, and must not end the bracket around it.
TEST_F(CursorCoreTest, ABracketEndsWhatItBegan) {
  Add(1, "a");
  Add(2, "b");
  std::unique_ptr<TDataCursor> cursor = OpenCursor();
  const auto read_switching_to = [&](bool strict) {
    UseStrictChangeDetection(!strict);
    cursor->MoveToBeginning();
    cursor->ReadRecords(true, 2, [&](const uint8_t*) {
      UseStrictChangeDetection(strict);
      return true;
    });
  };
  TDataTableLocks& locks = *table_->LockSlot();
  read_switching_to(false);
  EXPECT_FALSE(locks.Holds(TLockFlag::kRead));

  table_->BeginRead();
  ASSERT_TRUE(locks.Holds(TLockFlag::kRead));
  read_switching_to(true);
  EXPECT_TRUE(locks.Holds(TLockFlag::kRead));
  table_->EndRead();
  EXPECT_FALSE(locks.Holds(TLockFlag::kRead));
}

}  // namespace
}  // namespace tessil
