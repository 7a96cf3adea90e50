// One table shared by two programs through its change counter and its write
// lock, and a folder whose lock file cannot be written, where nothing may be
// written at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "tests/engine/tables/table_process.h"

namespace tessil {
namespace {

using TAsk = TTableProcess::TAsk;
using test::ErrorOf;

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
  table.IndexFile().FlushBuffers(false);
  table.IndexFile().WriteHeader(true);
  table.EndWrite();
  table.Locks().UnlockTable();
  EXPECT_EQ(other.Answer(kPatience), 4);

  // The other process's insert builds on the whole index, so no key is lost.
  EXPECT_EQ(other.Ask(TAsk::kInsert, 5), 0);
  ExpectRecords(OpenFolder(*other_session_).OpenTableByName("Counter", {}), {1, 2, 3, 4, 5});
}

// Every file of the folder with its contents.
std::map<std::string, std::string> Contents(const TTempFolder& folder) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : folder.Names())
    contents[name] = folder.Read(name);
  return contents;
}

TEST_F(TableTest, AReadOnlyLockFileDisablesLockingAndNothingIsWritten) {
  TDataDirectory& writable = OpenFolder(*session_);
  CreateCounterTable(writable, "T");
  InsertRow(writable.OpenTableByName("T", {}), 5);
  session_->CloseDatabase(&writable);
  // Permission bits mark a file read-only for every process, root included.
  ASSERT_EQ(chmod((folder_ / "tessil.lck").c_str(), 0444), 0);
  const auto before = Contents(folder_);

  TSessionSettings flushing = other_session_->Settings();
  flushing.force_buffer_flush = true;
  other_session_->SetSettings(flushing);
  TDataDirectory& folder = OpenFolder(*other_session_);
  ASSERT_TRUE(folder.LockingDisabled());
  TDataTable& table = folder.OpenTableByName("T", {});
  EXPECT_TRUE(table.ReadOnly());
  EXPECT_EQ(table.LockSlot(), nullptr);
  EXPECT_EQ(CountRecords(table), 1u);
  EXPECT_EQ(ReadValue(table, 1), 5);
  table.WriteChanges({.force_data_header = true,
                      .force_device_flush = true,
                      .force_blob_header = true,
                      .force_index_header = true});
  folder.StartTransaction();
  EXPECT_FALSE(folder.InTransaction());

  EXPECT_EQ(ErrorOf([&] { folder.CreateTableObject("U", CounterTable()); }), TESSIL_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { folder.RenameTable("T", "", "U"); }), TESSIL_OSEACCES);
  EXPECT_EQ(ErrorOf([&] { folder.DeleteTable("T"); }), TESSIL_OSEACCES);
  folder.CloseTableObject(table);
  EXPECT_EQ(ErrorOf([&] { folder.DeleteTable("T"); }), TESSIL_OSEACCES);
  other_session_->CloseDatabase(&folder);
  EXPECT_EQ(Contents(folder_), before);
}

}  // namespace
}  // namespace tessil
