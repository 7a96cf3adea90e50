// A commit that fails half-way: a program whose files may not grow past a
// size commits a transaction over two tables; the first table is written,
// the second one cannot grow. The commit is all or nothing: what it wrote
// is undone, and the transaction goes on with every change until a second
// commit writes them all or a rollback drops them all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/locking/lock_layout.h"
#include "tests/engine/tables/table_test_support.h"

namespace tessil {
namespace {

constexpr int32_t kGo = 1;
constexpr int32_t kSetupFailed = -2;
constexpr int32_t kOtherTable = -3;  // the error names another table
constexpr uint32_t kRows = 3;
constexpr int64_t kCommitted = 100;  // the written table's values, failed commit
constexpr int64_t kLater = 300;      // ... changed after the failure
constexpr int64_t kAdded = 50;       // the failing table's new values

struct TFailedCommit {
  const char* name;
  // Which file of the failing table cannot grow: the data file (its journal,
  // larger, fails first) or the index file (written after the data).
  bool index_fails;
  // How the transaction ends once the files may grow again.
  bool commit_again;
  bool restricted = false;
};

// The soft limit on the size of any file this process writes.
void LimitFileSize(rlim_t size) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = std::min(size, limit.rlim_max);
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The value of the failing table's `i`th new row.
int32_t AddedValue(int32_t i) {
  return static_cast<int32_t>(kAdded) + i;
}

// Adds the failing table's new rows: two, or as many as it takes for its
// index to need one more page. Returns how many.
int32_t AddRows(TDataTable& table, bool until_index_grows) {
  const uint32_t pages = table.IndexFile().NextPageNumber();
  int32_t added = 0;
  do {
    InsertRow(table, AddedValue(added++));
  } while (until_index_grows ? table.IndexFile().NextPageNumber() == pages : added < 2);
  return added;
}

// The child: the transaction, the failing commit, then the end asked for.
void CommitFailing(const std::string& folder_path, const std::string& failing_name,
                   const std::string& written_name, const TFailedCommit& c, TChildProcess& child) {
  TDataSession session;
  TDataDirectory& folder = session.OpenDatabase("Faulty", folder_path);
  TDataTable& failing = folder.OpenTableByName(failing_name, {});
  TDataTable& written = folder.OpenTableByName(written_name, {});
  folder.StartTransaction(c.restricted ? std::optional(std::vector{failing_name, written_name})
                                       : std::nullopt);
  for (uint32_t slot = 1; slot <= kRows; ++slot)
    UpdateValue(written, slot, kCommitted + slot);
  const int32_t added = AddRows(failing, c.index_fails);
  // The file that cannot grow keeps the size it has on disk now.
  const std::string file = folder_path + "/" + failing_name + (c.index_fails ? ".idx" : ".dat");
  const uint64_t limit = std::filesystem::file_size(file);
  // The data file must fit when the index is the file that cannot grow.
  if (c.index_fails && failing.DataFile().EndOffset() > limit) {
    child.Send(kSetupFailed);
    return;
  }
  signal(SIGXFSZ, SIG_IGN);
  LimitFileSize(limit);
  try {
    folder.Commit();
    child.Send(0);
  } catch (const ETESSILEngineError& error) {
    child.Send(error.ErrorTable() == failing_name ? error.ErrorCode() : kOtherTable);
  }
  child.Send(added);
  child.Send(folder.InTransaction());
  child.Await(kGo);

  for (uint32_t slot = 1; slot <= kRows; ++slot)
    UpdateValue(written, slot, kLater + slot);
  LimitFileSize(RLIM_INFINITY);
  child.Send(test::ErrorOf([&] { c.commit_again ? folder.Commit() : folder.Rollback(); }));
  child.Await(kGo);
}

std::vector<int64_t> Rows(int64_t base) {
  std::vector<int64_t> values;
  for (uint32_t slot = 1; slot <= kRows; ++slot)
    values.push_back(base + slot);
  return values;
}

TEST_F(TableTest, ACommitFailingHalfWayLeavesEveryTableWhole) {
  const TFailedCommit cases[] = {
      {"DataCommitted", false, true},
      {"DataRolledBack", false, false},
      {"IndexCommitted", true, true},
      {"IndexRolledBack", true, false},
      {"ListedDataCommitted", false, true, true},
      {"ListedIndexRolledBack", true, false, true},
  };
  TDataDirectory& folder = OpenFolder(*session_);
  const TLockProbe probe(folder_ / "tessil.lck");
  for (const TFailedCommit& c : cases) {
    SCOPED_TRACE(c.name);
    // Committed in reverse order of names: the written table first.
    const std::string failing_name = std::string(c.name) + "Failing";
    const std::string written_name = std::string(c.name) + "Written";
    CreateCounterTable(folder, failing_name);
    CreateCounterTable(folder, written_name);
    TDataTable& failing = folder.OpenTableByName(failing_name, {});
    TDataTable& written = folder.OpenTableByName(written_name, {});
    for (uint32_t slot = 1; slot <= kRows; ++slot) {
      InsertRow(failing, static_cast<int32_t>(slot));
      InsertRow(written, static_cast<int32_t>(slot));
    }
    const TLockLayout layout = TLockLayout::OfEngine();
    const int64_t failing_byte = layout.TransactionByte(failing.LockSlot()->Slot());
    const int64_t written_byte = layout.TransactionByte(written.LockSlot()->Slot());

    TChildProcess child([&](TChildProcess& self) {
      CommitFailing(folder_.Path(), failing_name, written_name, c, self);
    });
    ASSERT_EQ(child.Receive(kPatience), TESSIL_WRITEERR);
    const int32_t added = child.Receive(kPatience).value_or(0);
    EXPECT_EQ(child.Receive(kPatience), 1) << "the transaction did not go on";
    ExpectRecords(written, Rows(0));
    ExpectRecords(failing, Rows(0));
    EXPECT_FALSE(probe.IsFree(failing_byte));
    EXPECT_FALSE(probe.IsFree(written_byte));

    child.Send(kGo);
    EXPECT_EQ(child.Receive(kPatience), 0);
    std::vector<int64_t> expected = Rows(0);
    if (c.commit_again) {
      for (int32_t i = 0; i < added; ++i)
        expected.push_back(AddedValue(i));
    }
    ExpectRecords(failing, expected);
    ExpectRecords(written, c.commit_again ? Rows(kLater) : Rows(0));
    EXPECT_TRUE(probe.IsFree(failing_byte));
    EXPECT_TRUE(probe.IsFree(written_byte));
    child.Send(kGo);
    folder.CloseTableObject(failing);
    folder.CloseTableObject(written);
  }
}

}  // namespace
}  // namespace tessil
