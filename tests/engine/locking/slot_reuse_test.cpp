// A table list that is full: a new table takes the slot of a table whose
// files are gone and in which no process holds a lock, and every process
// learns the slot's new name.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/locking/data_directory_locks.h"
#include "tests/engine/locking/locking_test_support.h"
#include "tests/platform/temp_folder.h"

namespace tessil {
namespace {

constexpr int32_t kGo = 1;
constexpr int32_t kHolding = 2;

// A list with every slot taken: t1 to t4095.
std::vector<std::string> FullList() {
  std::vector<std::string> names;
  for (int i = 1; i <= TLockLayout::kMaxTables; ++i)
    names.push_back("t" + std::to_string(i));
  return names;
}

class SlotReuseTest : public LockingTest {
 protected:
  std::string Folder() const { return folder.Path() + "/"; }
  std::unique_ptr<TDataDirectoryLocks> Open() const { return OpenLocks(Folder()); }
  // Makes table `name` exist, as opening its files does before its slot is
  // asked for.
  void Create(const std::string& name) const { folder.Write(name + ".dat", ""); }

  TTempFolder folder;
};

TEST_F(SlotReuseTest, ANewTableTakesTheFirstSlotOfAGoneTableThatNobodyLocks) {
  std::vector<std::string> names = FullList();
  folder.Write("tessil.lck", ListBytes(7, names));
  Create("t1");
  TChildProcess other([this](TChildProcess& child) {
    auto locks = Open();
    // A reader of t2, whose files are gone, still holds its slot.
    locks->FindTableSlot("t2").ReadLock();
    child.Send(kHolding);
    child.Await(kGo);
    child.Send(locks->FindTableSlot("new").Slot());
    Create("later");
    child.Send(locks->FindTableSlot("later").Slot());
    child.Await(kGo);
  });
  ASSERT_EQ(other.Receive(kPatience), kHolding);

  auto locks = Open();
  Create("new");
  EXPECT_EQ(locks->FindTableSlot("new").Slot(), 3);
  names[2] = "new";
  EXPECT_EQ(folder.Read("tessil.lck"), ListBytes(8, names));

  // The other process learns the new name of slot 3, and its own next table
  // passes over the slot it holds a lock in.
  other.Send(kGo);
  EXPECT_EQ(other.Receive(kPatience), 3);
  EXPECT_EQ(other.Receive(kPatience), 4);
  EXPECT_EQ(locks->FindTableSlot("later").Slot(), 4);
  EXPECT_EQ(locks->FindTableSlot("new").Slot(), 3);
  other.Send(kGo);
}

TEST_F(SlotReuseTest, ProcessesAddingTablesToAFullListAtOnceGetSlotsOfTheirOwn) {
  constexpr int kProcesses = 4;
  constexpr int kTablesEach = 10;
  folder.Write("tessil.lck", ListBytes(7, FullList()));
  std::vector<std::unique_ptr<TChildProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(std::make_unique<TChildProcess>([this, p](TChildProcess& child) {
      auto locks = Open();
      child.Await(kGo);
      for (int i = 0; i < kTablesEach; ++i) {
        const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
        Create(name);
        child.Send(locks->FindTableSlot(name).Slot());
      }
    }));
  }
  for (const auto& child : children)
    child->Send(kGo);

  auto locks = Open();
  std::set<int32_t> slots;
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kTablesEach; ++i) {
      const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
      const int32_t slot = children[p]->Receive(kPatience).value_or(0);
      EXPECT_EQ(locks->FindTableSlot(name).Slot(), slot) << name;
      slots.insert(slot);
    }
  }
  EXPECT_EQ(slots.size(), size_t{kProcesses * kTablesEach});
  EXPECT_EQ(slots.count(0), 0u);
}

}  // namespace
}  // namespace tessil
