// The first opens of a folder: many programs at once make its lock file, and
// a lock file that is not written yet (empty, or cut short by a crash) is one
// still being made, never a damaged one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/locking/data_directory_locks.h"
#include "engine/locking/lock_layout.h"
#include "tests/engine/locking/locking_test_support.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

using test::ErrorOf;

const std::vector<std::string> kTables = {"a", "b", "c"};

constexpr int32_t kGo = 1;

// Once the parent says go, opens the folders `base`/0 to `base`/(count - 1)
// as the other processes do, at the same time, and answers for each with
// the engine error met (0 for none; -1 when locking came out disabled).
void OpenNewFolders(const std::string& base, int count, TChildProcess& child) {
  child.Await(kGo);
  for (int folder = 0; folder < count; ++folder) {
    const std::string path = base + "/" + std::to_string(folder) + "/";
    bool disabled = false;
    const uint16_t error = ErrorOf([&] { disabled = OpenLocks(path)->LockingDisabled(); });
    child.Send(disabled ? -1 : error);
  }
}

TEST_F(LockingTest, ManyProcessesOpeningNewFoldersAtOnceAllSucceedAndAgree) {
  constexpr int kProcesses = 8;
  constexpr int kFolders = 250;
  TTempFolder base;
  for (int folder = 0; folder < kFolders; ++folder) {
    const std::string path = base / std::to_string(folder);
    std::filesystem::create_directory(path);
    for (const std::string& name : kTables)
      std::ofstream(path + "/" + name + ".dat");
  }
  std::vector<std::unique_ptr<TChildProcess>> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(std::make_unique<TChildProcess>(
        [&base](TChildProcess& child) { OpenNewFolders(base.Path(), kFolders, child); }));
  }
  for (const auto& child : children)
    child->Send(kGo);
  int failures = 0;
  for (int folder = 0; folder < kFolders; ++folder) {
    for (const auto& child : children) {
      const std::optional<int32_t> error = child->Receive(kPatience);
      if (error != 0 && failures++ == 0) {
        ADD_FAILURE() << "folder " << folder << ": error " << error.value_or(-2);
      }
    }
    // Every process read the one list, built from the folder's tables.
    const std::string path = base / std::to_string(folder);
    EXPECT_EQ(base.Read(std::to_string(folder) + "/tessil.lck"),
              ListBytes(0, TablesOnDisk(path).list()))
        << "folder " << folder;
  }
  EXPECT_EQ(failures, 0) << "failed opens of " << kFolders * kProcesses;
}

// The slots of kTables, one hex digit each; -1 with locking disabled.
int32_t SlotsOf(TDataDirectoryLocks& locks) {
  if (locks.LockingDisabled()) return -1;
  int32_t slots = 0;
  for (const std::string& name : kTables)
    slots = slots * 16 + locks.FindTableSlot(name).Slot();
  return slots;
}

class UnwrittenLockFileTest : public LockingTest {
 protected:
  void SetUp() override {
    LockingTest::SetUp();
    for (const std::string& name : kTables)
      folder.Write(name + ".dat", "");
  }
  std::string Folder() const { return folder.Path() + "/"; }
  std::string LockFile() const { return folder.Read("tessil.lck"); }

  TTempFolder folder;
};

TEST_F(UnwrittenLockFileTest, ALockFileWithoutItsListIsBuiltFromTheFolderTables) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"the counter only", std::string(4, '\0')},
      {"part of L", std::string("\0\0\0\0\4", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("tessil.lck", c.bytes);
    auto locks = OpenLocks(Folder());
    const int32_t slots = SlotsOf(*locks);
    EXPECT_GT(slots, 0);
    // Whatever order the folder lists them in, the file holds that order.
    std::vector<std::string> listed(kTables.size());
    for (const std::string& name : kTables)
      listed[locks->FindTableSlot(name).Slot() - 1] = name;
    EXPECT_EQ(LockFile(), ListBytes(0, listed));
  }
}

TEST_F(UnwrittenLockFileTest, AnOpenerWaitsForTheMakerOfTheListAndKeepsWhatItWrote) {
  folder.Write("tessil.lck", "");
  const std::string made = ListBytes(5, {"x", "c", "b", "a"});
  TChildProcess maker([this, &made](TChildProcess& child) {
    TOsFile file;
    file.Open(folder / "tessil.lck", TOsAccess::kReadWrite);
    const int64_t region = TLockLayout::OfEngine().LockFileRegion();
    if (!file.LockRange(region, TLockLayout::kRegionSize)) return;
    child.Send(kGo);
    std::this_thread::sleep_for(kStillWaiting);
    file.WriteAt(0, made.data(), static_cast<int32_t>(made.size()));
    file.UnlockRange(region, TLockLayout::kRegionSize);
  });
  ASSERT_EQ(maker.Receive(kPatience), kGo);
  auto locks = OpenLocks(Folder());
  EXPECT_EQ(SlotsOf(*locks), 0x432);
  EXPECT_EQ(LockFile(), made);
}

TEST_F(UnwrittenLockFileTest, AReaderOfAnEmptyLockFileWaitsForAWriterToFillIt) {
  // Permission bits make the file read-only for the reader, root included.
  const std::string path = folder.Write("tessil.lck", "");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  auto reader = OpenLocks(Folder());
  ASSERT_FALSE(reader->LockingDisabled());
  ASSERT_TRUE(reader->ReadOnly());
  TDataTableLocks& b = reader->FindTableSlot("b");
  EXPECT_EQ(b.Slot(), 0);
  EXPECT_EQ(LockFile(), "");

  // A process that may write comes by and builds the list.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  TChildProcess writer([this](TChildProcess& child) { child.Send(SlotsOf(*OpenLocks(Folder()))); });
  const int32_t slots = writer.Receive(kPatience).value_or(0);
  ASSERT_GT(slots, 0);
  ASSERT_TRUE(b.ReadLock());
  EXPECT_EQ(b.Slot(), slots / 16 % 16);
  TLockProbe probe(folder / "tessil.lck");
  EXPECT_FALSE(probe.IsFree(reader->Layout().TableRegion(b.Slot()), TLockLayout::kRegionSize));
  b.ReadUnlock();
}

}  // namespace
}  // namespace tessil
