// COMMIT INTERVAL seen from another process: a forked child runs an UPDATE
// that commits every ten rows and pauses in its progress callback; the
// parent, reading the table meanwhile, sees the committed intervals and
// nothing of the rows changed since. Told to go on, the child commits the
// rest; told to stop, it rolls back what the last interval had not
// committed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/sql/select_test_support.h"

namespace tessil::test {
namespace {

constexpr int kRows = 100;

class DmlProcessTest : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    TTableDefinition table;
    table.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "V", kTypeInteger)};
    table.indexes = {MakeIndex("", {1}, true)};
    std::vector<TCells> rows;
    for (int id = 1; id <= kRows; ++id)
      rows.push_back({std::to_string(id), "0"});
    MakeTable("t", table, rows);
    // The child opens the folder itself: descriptors inherited through fork
    // share this process's open file descriptions, and with them its locks.
    session_->CloseDatabase(folder_object_);
    folder_object_ = nullptr;
  }
  void TearDown() override {
    if (folder_object_ == nullptr) folder_object_ = &session_->OpenDatabase("Test", folder_.Path());
    SelectTest::TearDown();
  }

  // Runs the UPDATE in a child that pauses once a quarter of the rows is
  // read; `pause` is what the parent does meanwhile, its answer whether the
  // child goes on. Returns the child's exit status.
  int RunChild(const std::function<bool()>& pause) {
    int to_parent[2];
    int to_child[2];
    if (pipe(to_parent) != 0 || pipe(to_child) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) _exit(ChildUpdate(to_parent[1], to_child[0]));
    char paused = 0;
    const bool heard = read(to_parent[0], &paused, 1) == 1;
    const char answer = heard && pause() ? 'g' : 's';
    const bool told = write(to_child[1], &answer, 1) == 1;
    int status = 0;
    waitpid(child, &status, 0);
    for (const int end : {to_parent[0], to_parent[1], to_child[0], to_child[1]})
      close(end);
    EXPECT_TRUE(heard && told);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // 0 when the statement ran (or stopped) as asked.
  int ChildUpdate(int to_parent, int from_parent) {
    try {
      TDataSession session;
      session.SetPrivateDirectory(private_folder_.Path());
      TDataDirectory& folder = session.OpenDatabase("Test", folder_.Path());
      TQueryStatement statement(&folder);
      statement.Prepare("UPDATE t SET V = 1 COMMIT INTERVAL 10", 1, 1);
      bool paused = false;
      statement.Execute({.progress = [&](int percent) {
        if (paused || percent < 25) return true;
        paused = true;
        char answer = 's';
        return write(to_parent, "p", 1) == 1 && read(from_parent, &answer, 1) == 1 && answer == 'g';
      }});
      session.CloseDatabase(&folder);
      return 0;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "child: %s\n", error.what());
      return 2;
    }
  }

  // The rows with V = 1, read by this process.
  std::string ChangedRows() {
    if (folder_object_ == nullptr) folder_object_ = &session_->OpenDatabase("Test", folder_.Path());
    return Query("SELECT COUNT(*) FROM t WHERE V = 1").front();
  }
};

TEST_F(DmlProcessTest, AnotherProcessSeesTheCommittedIntervals) {
  struct TCase {
    bool go_on;
    const char* changed_at_end;
  };
  for (const TCase c : {TCase{true, "100"}, TCase{false, "20"}}) {
    SCOPED_TRACE(c.go_on ? "going on" : "stopped");
    std::string during;
    EXPECT_EQ(RunChild([&] {
                // The 25th row is read: rows 1 to 20 are committed, 21 to 24 not.
                during = ChangedRows();
                session_->CloseDatabase(folder_object_);
                folder_object_ = nullptr;
                return c.go_on;
              }),
              0);
    EXPECT_EQ(during, "20");
    EXPECT_EQ(ChangedRows(), c.changed_at_end);
    // Back to the start for the next case, the folder closed for the fork.
    EXPECT_EQ(Run("UPDATE t SET V = 0 WHERE V = 1")->RowsAffected(),
              uint32_t(std::stoi(c.changed_at_end)));
    session_->CloseDatabase(folder_object_);
    folder_object_ = nullptr;
  }
}

}  // namespace
}  // namespace tessil::test
