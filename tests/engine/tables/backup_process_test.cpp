// Backups while another process works on the folder: each backup holds the
// tables as they stood between two of the writer's transactions, and a
// backup that cannot get past a transaction fails with 10229.
#include <gtest/gtest.h>

#include "tests/engine/tables/table_test_support.h"

namespace tessil {
namespace {

class BackupProcessTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    TDataDirectory& folder = OpenFolder(*session_);
    CreateCounterTable(folder, "pairs");
    CreateCounterTable(folder, "singles");
  }

  // Runs `transactions` transactions in another process, each adding two
  // rows to "pairs" and one to "singles"; answers 1 after the first and 0
  // once done. With
  // `hold`, it instead starts one transaction, answers 0 and keeps it.
  static void Writer(TChildProcess& self, const std::string& path, int32_t transactions,
                     bool hold) {
    UsePatientTableLocks();
    TDataSession session;
    TDataDirectory& folder = session.OpenDatabase("Other", path);
    TDataTable& pairs = folder.OpenTableByName("pairs", {});
    TDataTable& singles = folder.OpenTableByName("singles", {});
    if (hold) {
      folder.StartTransaction();
      InsertRow(singles, -1);
      self.Send(0);
      self.Receive(kPatience);
      return;
    }
    for (int32_t n = 1; n <= transactions; ++n) {
      folder.StartTransaction();
      InsertRow(pairs, n);
      InsertRow(pairs, n);
      InsertRow(singles, n);
      folder.Commit();
      if (n == 1) self.Send(1);
    }
    self.Send(0);
  }

  // The rows of `table` of the database in `path`, as a fresh session
  // reads them.
  static uint32_t Rows(TDataSession& session, const std::string& path, const std::string& table) {
    TDataTable& opened = session.OpenDatabase("Copy", path).OpenTableByName(table, {});
    const uint32_t count = CountRecords(opened);
    session.OpenDatabase("Copy", path).CloseTableObject(opened);
    return count;
  }
};

TEST_F(BackupProcessTest, BackupHoldsTheTablesBetweenTransactions) {
  UsePatientTableLocks();
  constexpr int32_t kTransactions = 150;
  const std::string path = folder_.Path();
  TChildProcess writer([&](TChildProcess& self) { Writer(self, path, kTransactions, false); });
  ASSERT_EQ(writer.Receive(kPatience), 1) << "the writer did not start";
  TTempFolder backups;
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) {
    files.push_back(backups / ("b" + std::to_string(i) + ".bak"));
    ASSERT_TRUE(OpenFolder(*session_).BackupDatabase(files.back(), "", {"pairs", "singles"}, 1));
  }
  ASSERT_EQ(writer.Receive(kPatience), 0) << "the writer did not finish";
  uint32_t last = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TTempFolder copy;
    TDataDirectory& target = other_session_->OpenDatabase("Copy", copy.Path());
    ASSERT_TRUE(target.RestoreDatabase(file, {"pairs", "singles"}));
    const uint32_t singles = Rows(*other_session_, copy.Path(), "singles");
    EXPECT_EQ(Rows(*other_session_, copy.Path(), "pairs"), 2 * singles);
    EXPECT_GE(singles, last);
    last = singles;
    other_session_->CloseDatabase(&target);
  }
  EXPECT_EQ(Rows(*session_, folder_.Path(), "singles"), uint32_t(kTransactions));
}

TEST_F(BackupProcessTest, BackupFailsWhileAnotherProcessHoldsATransaction) {
  const std::string path = folder_.Path();
  TChildProcess writer([&](TChildProcess& self) { Writer(self, path, 0, true); });
  ASSERT_EQ(writer.Receive(kPatience), 0);
  std::string last_log;
  TDataDirectory& folder = OpenFolder(*session_);
  folder.SetBackupCallbacks({.log = [&](const std::string& message) { last_log = message; }});
  TTempFolder backups;
  EXPECT_FALSE(folder.BackupDatabase(backups / "held.bak", "", {"pairs"}, 0));
  EXPECT_EQ(last_log.rfind("Error during backup of database ", 0), 0u) << last_log;
  EXPECT_NE(last_log.find("10229"), std::string::npos) << last_log;
  EXPECT_TRUE(backups.Names().empty());
}

}  // namespace
}  // namespace tessil
