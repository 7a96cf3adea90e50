// Data changes of two processes at once, and a process killed in the
// middle of a data change. Racing: this process and a forked child each
// add 1 to every row many times over; no addition may be lost; and this
// process alters the table while the child changes it. Killed: a
// forked child runs
// UPDATE and DELETE statements over every row of a table, one after another
// with caches so small that each commit writes many buffers, and is killed
// with SIGKILL at a random moment. This process then opens the table and
// checks it whole: each statement is on disk entirely or not at all, the
// acknowledged ones are all there, and the indexes hold the records' keys.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "tests/engine/locking/locking_test_support.h"
#include "tests/sql/select_test_support.h"

namespace tessil::test {
namespace {

constexpr int kRows = 400;
constexpr int kKills = 6;
constexpr int32_t kFailed = -2;

class DmlKillAttackTest : public SelectTest {
 protected:
  void SetUp() override {
    saved_ = TDataEngine::Instance().settings;
    RestartEngine([](TEngineSettings& settings) {
      settings.max_table_data_buffer_count = 8;
      settings.max_table_index_buffer_count = 4;
    });
    SelectTest::SetUp();
    TTableDefinition table;
    table.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "V", kTypeInteger),
                    MakeField(3, "Pad", kTypeString, 120)};
    table.indexes = {MakeIndex("", {1}, true), MakeIndex("ByV", {2}, false)};
    std::vector<TCells> rows;
    for (int id = 1; id <= kRows; ++id)
      rows.push_back({std::to_string(id), "0", std::string(100, 'p')});
    MakeTable("t", table, rows);
    CloseFolder();
  }
  void TearDown() override {
    OpenFolder();
    SelectTest::TearDown();
    RestartEngine([this](TEngineSettings& settings) { settings = saved_; });
  }

  void OpenFolder() {
    if (folder_object_ == nullptr) folder_object_ = &session_->OpenDatabase("Test", folder_.Path());
  }
  void CloseFolder() {
    session_->CloseDatabase(folder_object_);
    folder_object_ = nullptr;
  }

  // The child: statement after statement, each acknowledged with its
  // number once it has run.
  static void Change(const std::string& path, const std::string& private_path,
                     TChildProcess& self) {
    try {
      TDataSession session;
      session.SetPrivateDirectory(private_path);
      TDataDirectory& folder = session.OpenDatabase("Test", path);
      for (int32_t done = 0;; ++done) {
        TQueryStatement statement(&folder);
        statement.Prepare(done % 3 == 2 ? "DELETE FROM t WHERE V < 0" : "UPDATE t SET V = V + 1", 1,
                          1);
        statement.Execute();
        self.Send(done);
      }
    } catch (const std::exception& error) {
      std::fprintf(stderr, "child: %s\n", error.what());
      self.Send(kFailed);
    }
  }

  // Runs a child and kills it at a random moment of its second statement
  // or later; the statements it acknowledged.
  int32_t RunAndKill(std::mt19937& random) {
    using TClock = std::chrono::steady_clock;
    TChildProcess child(
        [this](TChildProcess& self) { Change(folder_.Path(), private_folder_.Path(), self); });
    const TClock::time_point start = TClock::now();
    std::optional<int32_t> first = child.Receive(kPatience);
    EXPECT_TRUE(first.has_value() && *first != kFailed) << "the child did not run";
    const auto unit = TClock::now() - start;
    std::this_thread::sleep_for(unit * (random() % 1000) / 1000);
    child.Kill();
    int32_t acknowledged = first.value_or(-1) + 1;
    while (const std::optional<int32_t> next = child.Receive(std::chrono::milliseconds(0))) {
      EXPECT_NE(*next, kFailed);
      acknowledged = *next + 1;
    }
    return acknowledged;
  }

  bool TableIsSound() {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
    cursor->SetTableName("t");
    cursor->SetOptions({.exclusive = true});
    return cursor->VerifyTable({});
  }

  TEngineSettings saved_;
};

TEST_F(DmlKillAttackTest, AKilledStatementIsOnDiskWholeOrNotAtAll) {
  std::mt19937 random(20261218);
  int32_t updates = 0;  // the UPDATEs known to be on disk
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const int32_t acknowledged = RunAndKill(random);
    // Every third statement is a DELETE that finds nothing.
    const int32_t acknowledged_updates = acknowledged - acknowledged / 3;
    OpenFolder();
    EXPECT_TRUE(TableIsSound());
    const std::vector<std::string> values = Query("SELECT V, COUNT(*) FROM t GROUP BY V");
    ASSERT_EQ(values.size(), 1u) << "a statement is on disk in part";
    const int32_t v = std::stoi(values[0].substr(0, values[0].find('|')));
    EXPECT_EQ(values[0], std::to_string(v) + "|" + std::to_string(kRows));
    EXPECT_GE(v, updates + acknowledged_updates);
    EXPECT_LE(v, updates + acknowledged_updates + 1);
    // The secondary index leads to every row.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM t WHERE V = " + std::to_string(v)),
              std::vector<std::string>{std::to_string(kRows)});
    updates = v;
    CloseFolder();
  }
}

TEST_F(DmlKillAttackTest, RacingUpdatesLoseNothing) {
  constexpr int32_t kEach = 15;
  UsePatientTableLocks();
  TChildProcess child([this](TChildProcess& self) {
    TDataSession session;
    session.SetPrivateDirectory(private_folder_.Path());
    TDataDirectory& folder = session.OpenDatabase("Test", folder_.Path());
    self.Await(1);
    for (int32_t i = 0; i < kEach; ++i) {
      TQueryStatement statement(&folder);
      statement.Prepare("UPDATE t SET V = V + 1", 1, 1);
      statement.Execute();
    }
    session.CloseDatabase(&folder);
    self.Send(kEach);
  });
  OpenFolder();
  child.Send(1);
  // Reading between the changes keeps this process's cache of the table
  // warm, so that a change of the child's it missed would show.
  for (int32_t i = 0; i < kEach; ++i) {
    Query("SELECT COUNT(*) FROM t WHERE V >= 0");
    Run("UPDATE t SET V = V + 1");
  }
  EXPECT_EQ(child.Receive(kPatience), kEach) << "the child failed";
  EXPECT_EQ(Query("SELECT V, COUNT(*) FROM t GROUP BY V"),
            std::vector<std::string>{std::to_string(2 * kEach) + "|" + std::to_string(kRows)});
  EXPECT_TRUE(TableIsSound());
}

// While the child changes every row again and again, this process alters
// the table: refused while the child has it open, or done between two of
// its statements. Either way no statement is half on disk, and the table
// checks whole.
TEST_F(DmlKillAttackTest, AlteringATableAnotherProcessChanges) {
  constexpr int32_t kChanges = 10;
  UsePatientTableLocks();
  TChildProcess child([this](TChildProcess& self) {
    TDataSession session;
    session.SetPrivateDirectory(private_folder_.Path());
    TDataDirectory& folder = session.OpenDatabase("Test", folder_.Path());
    self.Await(1);
    int32_t done = 0;
    try {
      for (; done < kChanges; ++done) {
        TQueryStatement statement(&folder);
        statement.Prepare("UPDATE t SET V = V + 1", 1, 1);
        statement.Execute();
      }
    } catch (const ETESSILEngineError&) {
      // The table changed its structure under the statement.
    }
    session.CloseDatabase(&folder);
    self.Send(done);
  });
  OpenFolder();
  child.Send(1);
  int altered = 0;
  for (int i = 0; i < 5; ++i) {
    try {
      Run("ALTER TABLE t ADD W" + std::to_string(i) + " INTEGER");
      ++altered;
    } catch (const ETESSILEngineError& error) {
      EXPECT_NE(error.ErrorCode(), 0);
    }
  }
  const std::optional<int32_t> done = child.Receive(kPatience);
  ASSERT_TRUE(done.has_value()) << "the child did not end";
  const std::vector<std::string> values = Query("SELECT V, COUNT(*) FROM t GROUP BY V");
  ASSERT_EQ(values.size(), 1u) << "a statement is on disk in part";
  EXPECT_EQ(values[0], std::to_string(*done) + "|" + std::to_string(kRows));
  EXPECT_EQ(int(Run("SELECT * FROM t")->Columns().size()), 3 + altered);
  EXPECT_TRUE(TableIsSound());
}

}  // namespace
}  // namespace tessil::test
