// The lock file of a folder: its bytes on disk, the slots of its table list
// across processes, damaged lists, read-only media and the limit of slots.
#include "engine/locking/data_directory_locks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/coding.h"
#include "tests/engine/locking/locking_test_support.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

constexpr uint16_t kHeaderCorrupt = 8961;
constexpr uint16_t kDatabaseFull = 9480;
constexpr int64_t kTop32 = 4294967295LL;
constexpr int64_t kLockFileRegion = kTop32 - 65535;

// `bytes` with L replaced by `length`.
std::string WithLength(std::string bytes, int32_t length) {
  StoreLE<int32_t>(reinterpret_cast<uint8_t*>(bytes.data()) + 4, length);
  return bytes;
}

class DirectoryLocksTest : public LockingTest {
 protected:
  std::string Folder() const { return folder.Path() + "/"; }
  std::string LockFile() const { return folder.Read("tessil.lck"); }
  void WriteLockFile(const std::string& bytes) const { folder.Write("tessil.lck", bytes); }

  // Opens the lock file in `path` (the test's folder when empty) as a new
  // folder object would; the tables are the *.dat files of the test's folder.
  std::unique_ptr<TDataDirectoryLocks> Open(const std::string& path = {}) const {
    auto locks =
        std::make_unique<TDataDirectoryLocks>(path.empty() ? Folder() : path, false, folder.Path());
    locks->OpenLockFile(TablesOnDisk(Folder()));
    return locks;
  }

  TTempFolder folder;
};

TEST_F(DirectoryLocksTest, NewLockFileListsTheFolderTablesAndGrowsByAppending) {
  folder.Write("customer.dat", "");
  auto locks = Open();
  EXPECT_FALSE(locks->LockingDisabled());
  EXPECT_EQ(LockFile(), ListBytes(0, {"customer"}));

  // Found again whatever the blanks and letter case: nothing is written.
  EXPECT_EQ(locks->FindTableSlot(" CUSTOMER ").Slot(), 1);
  EXPECT_EQ(LockFile(), ListBytes(0, {"customer"}));

  TDataTableLocks& orders = locks->FindTableSlot(" Orders");
  EXPECT_EQ(orders.Slot(), 2);
  EXPECT_EQ(orders.TableName(), "Orders");
  EXPECT_EQ(LockFile(), ListBytes(1, {"customer", "Orders"}));
  EXPECT_EQ(&locks->FindTableSlot("orders"), &orders);

  // No lock of the lock file is left behind.
  TLockProbe probe(folder / "tessil.lck");
  EXPECT_TRUE(probe.IsFree(kLockFileRegion, 65535));
}

TEST_F(DirectoryLocksTest, SlotOrderSurvivesDeletesAcrossProcesses) {
  folder.Write("a.dat", "");
  folder.Write("b.dat", "");
  auto locks = Open();
  const int32_t a = locks->FindTableSlot("a").Slot();
  const int32_t b = locks->FindTableSlot("b").Slot();
  ASSERT_NE(a, b);

  TChildProcess adds_c(
      [&](TChildProcess& child) { child.Send(Open()->FindTableSlot("c").Slot()); });
  EXPECT_EQ(adds_c.Receive(kPatience), 3);

  // b's files go; its name keeps its slot, and a later table comes after c.
  std::filesystem::remove(folder / "b.dat");
  TChildProcess adds_d([&](TChildProcess& child) {
    auto own = Open();
    child.Send(own->FindTableSlot("d").Slot());
    child.Send(own->FindTableSlot("b").Slot());
  });
  EXPECT_EQ(adds_d.Receive(kPatience), 4);
  EXPECT_EQ(adds_d.Receive(kPatience), b);

  // This process learns the new names from the file at its next look.
  EXPECT_EQ(locks->FindTableSlot("d").Slot(), 4);
  EXPECT_EQ(locks->FindTableSlot("c").Slot(), 3);
  EXPECT_EQ(locks->FindTableSlot("a").Slot(), a);

  // A lock file made anew lists the folder's tables of the day.
  locks.reset();
  std::filesystem::remove(folder / "tessil.lck");
  folder.Write("e.dat", "");
  locks = Open();
  EXPECT_LT(locks->FindTableSlot("e").Slot(), 3);
  EXPECT_EQ(locks->FindTableSlot("b").Slot(), 3);
}

TEST_F(DirectoryLocksTest, ChangeCounterWrapsToOne) {
  WriteLockFile(ListBytes(2147483647, {"x"}));
  auto locks = Open();
  EXPECT_EQ(locks->FindTableSlot("y").Slot(), 2);
  EXPECT_EQ(LockFile(), ListBytes(1, {"x", "y"}));
}

TEST_F(DirectoryLocksTest, DamagedListsRaiseHeaderCorrupt) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"L below its own size", WithLength(ListBytes(0, {}), 3)},
      {"a negative L", WithLength(ListBytes(0, {"a"}), -5)},
      {"L beyond the end of the file", WithLength(ListBytes(0, {"abc"}), 4 + 32)},
      {"L far beyond any list", WithLength(ListBytes(0, {"abc"}), 2147483647)},
      {"a name of length 0", ListBytes(0, {"a", "b"}).replace(10, 1, std::string(1, '\0'))},
      {"a name running past L", ListBytes(0, {"ab", "cd"}).replace(11, 1, "\x05")},
      {"more names than slots", ListBytes(0, std::vector<std::string>(4096, "t"))},
  };
  for (const Case& c : cases) {
    WriteLockFile(c.bytes);
    // Another handle keeps the file open, so a lock left behind would stay.
    TEngineFile keeper;
    keeper.SetFileName(folder / "tessil.lck");
    keeper.Open();
    EXPECT_EQ(test::ErrorOf([&] { Open(); }), kHeaderCorrupt) << c.what;
    TLockProbe probe(folder / "tessil.lck");
    EXPECT_TRUE(probe.IsFree(kLockFileRegion, 65535)) << c.what;
  }
}

TEST_F(DirectoryLocksTest, EverySlotTakenByATableThatIsThereIsTheLimit) {
  std::vector<std::string> names;
  for (int i = 1; i <= 4095; ++i) {
    names.push_back("t" + std::to_string(i));
    folder.Write(names.back() + ".dat", "");
  }
  WriteLockFile(ListBytes(7, names));
  auto locks = Open();
  EXPECT_EQ(locks->FindTableSlot("T4095").Slot(), 4095);
  try {
    locks->FindTableSlot("one more");
    ADD_FAILURE() << "a 4096th table was accepted";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), kDatabaseFull);
    EXPECT_EQ(error.ErrorDatabase(), folder.Path());
  }
  EXPECT_EQ(LockFile(), ListBytes(7, names));
  TLockProbe probe(folder / "tessil.lck");
  EXPECT_TRUE(probe.IsFree(kLockFileRegion, 65535));
}

TEST_F(DirectoryLocksTest, ReadOnlyLockFileTakesReadLocksOnlyAndWritesNothing) {
  const std::string stored = ListBytes(3, {"a"});
  WriteLockFile(stored);
  ASSERT_EQ(chmod((folder / "tessil.lck").c_str(), 0444), 0);
  auto locks = Open();
  EXPECT_FALSE(locks->LockingDisabled());
  ASSERT_TRUE(locks->ReadOnly());
  TLockProbe probe(folder / "tessil.lck");

  // A read lock needs no more than read access, and keeps writers out.
  TDataTableLocks& listed = locks->FindTableSlot("a");
  EXPECT_EQ(listed.Slot(), 1);
  ASSERT_TRUE(listed.ReadLock());
  EXPECT_FALSE(probe.IsFree(locks->Layout().TableRegion(1), 65535));
  listed.ReadUnlock();
  // A table that is not listed cannot be added; its read lock is the list's,
  // which keeps anyone from listing the table, and so from writing it.
  TDataTableLocks& added = locks->FindTableSlot("added");
  EXPECT_EQ(added.Slot(), 0);
  ASSERT_TRUE(added.ReadLock());
  EXPECT_FALSE(probe.IsFree(kLockFileRegion, 65535));
  added.ReadUnlock();

  for (TDataTableLocks* slot : {&listed, &added}) {
    EXPECT_FALSE(slot->WriteLock(true));
    EXPECT_FALSE(slot->TransLock());
  }
  locks->LockDatabaseTransactions();
  locks->WriteLockDatabase();
  EXPECT_EQ(listed.LockFlags(), 0);
  listed.WriteUnlock(true);
  locks->UnwriteLockDatabase();
  locks->UnlockDatabaseTransactions();

  EXPECT_EQ(LockFile(), stored);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"tessil.lck"});
  EXPECT_TRUE(probe.IsFree(kTop32 - 65535 - 4096 - 4096 * 65535LL, 4096 * 65535LL + 4096 + 65535));
}

TEST_F(DirectoryLocksTest, LockFileThatCannotBeCreatedDisablesLocking) {
  const std::string missing = folder / "missing/";
  auto locks = Open(missing);
  EXPECT_TRUE(locks->LockingDisabled());
  EXPECT_EQ(locks->FindTableSlot("t").Slot(), 1);
  EXPECT_FALSE(locks->FindTableSlot("t").WriteLock(true));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(DirectoryLocksTest, InMemoryFoldersShareOneLockFileWithinTheProcess) {
  auto first = std::make_unique<TDataDirectoryLocks>("", true, "Memory");
  const auto any_table = [](std::string_view) { return true; };
  first->OpenLockFile({.list = [] { return std::vector<std::string>{"m"}; }, .exists = any_table});
  TDataDirectoryLocks second("", true, "Memory");
  second.OpenLockFile(
      {.list = [] { return std::vector<std::string>{"never asked"}; }, .exists = any_table});
  EXPECT_FALSE(second.LockingDisabled());
  EXPECT_EQ(second.FindTableSlot("n").Slot(), 2);
  EXPECT_EQ(first->FindTableSlot("n").Slot(), 2);

  // Two folder objects of one process exclude each other as processes do.
  ASSERT_TRUE(first->FindTableSlot("m").ReadLock());
  EXPECT_EQ(test::ErrorOf([&] { second.FindTableSlot("m").WriteLock(false); }), 10227);
  // Going away, a folder object gives back what it still holds.
  first.reset();
  EXPECT_TRUE(second.FindTableSlot("m").WriteLock(false));
  EXPECT_FALSE(engine.SharedFileExists("tessil.lck", false));
  EXPECT_TRUE(engine.SharedFileExists("tessil.lck", true));
}

TEST_F(DirectoryLocksTest, ClosingGivesBackDatabaseWideLocks) {
  auto first = Open();
  auto second = Open();
  first->FindTableSlot("t");
  first->LockDatabaseTransactions();
  first->WriteLockDatabase();
  EXPECT_EQ(test::ErrorOf([&] { second->LockDatabaseTransactions(); }), 10229);
  first.reset();
  second->LockDatabaseTransactions();
  second->WriteLockDatabase();
  EXPECT_EQ(second->FindTableSlot("t").LockFlags(), 6);
}

}  // namespace
}  // namespace tessil
