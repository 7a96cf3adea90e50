// One table shared by two programs through its change counter and its write
// lock, and a slot for it in a folder whose table list is full.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/locking/lock_layout.h"
#include "tests/engine/tables/table_process.h"

namespace tessil {
namespace {

using TAsk = TTableProcess::TAsk;

TEST_F(TableTest, AChangeByAnotherProcessShowsAtTheNextReadBracketAndOnlyAChangeDropsTheCache) {
  TDataDirectory& folder = OpenFolder(*session_);
  CreateCounterTable(folder, "Counter");
  TDataTable& table = folder.OpenTableByName("Counter", {});
  const uint32_t slot = InsertRow(table, 10);
  TTableProcess other(folder_.Path(), "Counter");
  EXPECT_EQ(ReadValue(table, slot), 10);

  EXPECT_EQ(other.Ask(TAsk::kIncrement, slot), 0);
  EXPECT_EQ(ReadValue(table, slot), 11);
  UpdateValue(table, slot, 20);
  EXPECT_EQ(other.Ask(TAsk::kValue, slot), 20);

  // Reading and locking elsewhere move no counter: the cache keeps serving.
  const uint64_t reads = table.DataFile().Statistics().disk_reads;
  EXPECT_EQ(other.Ask(TAsk::kLockRecord, slot), 0);
  EXPECT_EQ(other.Ask(TAsk::kUnlockRecord, slot), 0);
  EXPECT_EQ(other.Ask(TAsk::kCount), 1);
  EXPECT_EQ(ReadValue(table, slot), 20);
  EXPECT_EQ(table.DataFile().Statistics().disk_reads, reads);

  EXPECT_EQ(other.Ask(TAsk::kInsert, 30), 0);
  EXPECT_EQ(CountRecords(table), 2u);
  EXPECT_EQ(ReadValue(table, slot + 1), 30);
  EXPECT_GT(table.DataFile().Statistics().disk_reads, reads);
}

TEST_F(TableTest, AWriteUnderTheTableLockKeepsReadersOutUntilTheIndexIsWrittenToo) {
  TDataDirectory& folder = OpenFolder(*session_);
  CreateCounterTable(folder, "Counter");
  TDataTable& table = folder.OpenTableByName("Counter", {});
  for (int32_t value = 1; value <= 3; ++value)
    InsertRow(table, value);
  TTableProcess other(folder_.Path(), "Counter", /*patient=*/true);
  EXPECT_EQ(other.Ask(TAsk::kCount), 3);

  table.Locks().LockTable();
  table.BeginWrite();
  // Inserted, and written as far as WriteChanges goes before the index file.
  CacheRow(table, 4);
  table.DataFile().FlushBuffers(false);
  table.DataFile().WriteHeader(true);
  other.Post(TAsk::kCount);
  EXPECT_EQ(other.Answer(kStillWaiting), std::nullopt) << "a reader saw a write half done";
  // The rest of the write, finished as every write is.
  table.WriteChanges();
  table.EndWrite();
  table.Locks().UnlockTable();
  EXPECT_EQ(other.Answer(kPatience), 4);

  // The other process's insert builds on the whole index, so no key is lost.
  EXPECT_EQ(other.Ask(TAsk::kInsert, 5), 0);
  ExpectRecords(OpenFolder(*other_session_).OpenTableByName("Counter", {}), {1, 2, 3, 4, 5});
}

TEST_F(TableTest, ANewTableInAFolderWhoseListIsFullTakesTheSlotOfAGoneTable) {
  std::vector<std::string> gone;
  for (int i = 1; i <= TLockLayout::kMaxTables; ++i)
    gone.push_back("t" + std::to_string(i));
  folder_.Write("tessil.lck", ListBytes(1, gone));
  TDataDirectory& folder = OpenFolder(*session_);
  // A temporary table is there under the first name: it keeps its slot.
  folder.CloseTableObject(folder.CreateTableObject("t1", CounterTable(), false, true));
  CreateCounterTable(folder, "Fresh");

  TTableProcess other(folder_.Path(), "Fresh");
  EXPECT_EQ(other.Ask(TAsk::kInsert, 7), 0);
  TDataTable& table = folder.OpenTableByName("Fresh", {});
  ASSERT_NE(table.LockSlot(), nullptr);
  EXPECT_EQ(table.LockSlot()->Slot(), 2);
  EXPECT_EQ(ReadValue(table, 1), 7);
}

}  // namespace
}  // namespace tessil
