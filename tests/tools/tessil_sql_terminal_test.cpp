// tessil-sql at a terminal, driven through a pseudo-terminal: the prompt,
// a statement over several lines, the dot-commands, the history kept in the
// home folder, and Ctrl-C stopping a long statement while the shell goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/platform/temp_folder.h"
#include "tests/tools/process_runner.h"
#include "tests/tools/pseudo_terminal.h"
#include "tests/tools/sql_shell_tables.h"

namespace tessil::test {
namespace {

constexpr const char* kPrompt = "tessil> ";

// SetUp makes the kinds table in folder_ before each test. home_ is the shell's home folder, where
// its history file goes.
class TessilSqlTerminal : public ::testing::Test {
 protected:
  void SetUp() override { MakeKindsTable(folder_.Path()); }

  TTempFolder folder_;
  TTempFolder home_;
};

TEST_F(TessilSqlTerminal, RunsStatementsOverLinesAndDotCommands) {
  TPseudoTerminal terminal(TESSIL_SQL_PATH, {folder_.Path()}, home_.Path());
  ASSERT_TRUE(terminal.Started());
  ASSERT_TRUE(terminal.WaitFor(kPrompt));
  terminal.Type("SELECT Name, Small\r");
  // "...> " is the continuation prompt, shown while a statement has no ';' yet.
  ASSERT_TRUE(terminal.WaitFor("...> ")) << terminal.Seen();
  terminal.Type("FROM kinds WHERE Ok;\r");
  // A terminal gets the table mode.
  ASSERT_TRUE(terminal.WaitFor("| plain | 32767 |")) << terminal.Seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt));
  terminal.Type("SELECT * FROM missing;\r");
  // 11010 is the number the other tests pair with a table that does not exist.
  ASSERT_TRUE(terminal.WaitFor("Engine Error # 11010")) << terminal.Seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt)) << "the shell goes on after an error";
  // Command and reply pairs, run in order because settings carry over. After .mode csv the rows
  // come as CSV, and after .timer on the next statement adds a rows-affected line. An empty
  // command types nothing and only waits for that line. After .plan on a statement prints its
  // plan.
  const std::pair<std::string, std::string> commands[] = {
      {".tables", "kinds"},
      {".schema kinds", "CREATE TABLE kinds (\r\n  Name VARCHAR(20),\r\n  Born DATE,"},
      {".indexes kinds", "CREATE INDEX ByName ON kinds (Name);"},
      {".schema missing", "Engine Error # 11010"},
      {".mode csv", kPrompt},
      {".timer on", kPrompt},
      {"SELECT Small FROM kinds WHERE Ok;", "Small\r\n32767\r\n"},
      {"", "1 rows affected in"},
      {".plan on", kPrompt},
      {"SELECT Small FROM kinds WHERE Ok;", "SQL statement (Executed with"},
      {".mode wide", "usage: .mode table|csv|line"},
      {".nonsense", "unknown command .nonsense"},
      {".help", ".read FILE"},
  };
  for (const auto& [command, answer] : commands) {
    SCOPED_TRACE(command);
    if (!command.empty()) terminal.Type(command + "\r");
    ASSERT_TRUE(terminal.WaitFor(answer)) << terminal.Seen();
  }
  WriteFileText(folder_ / "more.sql", "SELECT Name FROM kinds WHERE Name = 'plain';");
  // Two commands are typed at once. CSV mode is still on, so the read file's query replies as
  // "Name", "plain".
  terminal.Type(".plan off\r.read " + folder_ / "more.sql" + "\r");
  ASSERT_TRUE(terminal.WaitFor("Name\r\nplain\r\n")) << terminal.Seen();
  terminal.Type(".quit\r");
  EXPECT_EQ(terminal.Wait(), 0);
}

TEST_F(TessilSqlTerminal, KeepsTheHistoryInTheHomeFolder) {
  {
    TPseudoTerminal terminal(TESSIL_SQL_PATH, {folder_.Path()}, home_.Path());
    ASSERT_TRUE(terminal.WaitFor(kPrompt));
    terminal.Type("SELECT Small FROM kinds\r");
    ASSERT_TRUE(terminal.WaitFor("...> "));
    terminal.Type("WHERE Ok;\r");
    ASSERT_TRUE(terminal.WaitFor(kPrompt));
    // Ctrl-D at an empty prompt ends the shell with status 0, and the history is then on disk.
    terminal.Type("\x04");  // end of input
    EXPECT_EQ(terminal.Wait(), 0);
  }
  const std::string history = FileText(home_ / ".tessil_sql_history");
  // The history file may be read and written only by its owner.
  EXPECT_EQ(std::filesystem::status(home_ / ".tessil_sql_history").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // A space in a stored line is written as \040.
  EXPECT_NE(history.find("WHERE\\040Ok;"), std::string::npos) << history;
  // The next session calls the earlier session's last line back with the up
  // arrow, past the line just typed.
  TPseudoTerminal terminal(TESSIL_SQL_PATH, {folder_.Path()}, home_.Path());
  ASSERT_TRUE(terminal.WaitFor(kPrompt));
  terminal.Type("SELECT Small FROM kinds\r");
  ASSERT_TRUE(terminal.WaitFor("...> "));
  // The first up arrow gives the line just typed, and the second gives "WHERE Ok;" from the
  // earlier session. It completes the pending "SELECT Small FROM kinds", so the query returns
  // 32767.
  terminal.Type("\x1b[A\x1b[A\r");
  ASSERT_TRUE(terminal.WaitFor("| 32767 |")) << terminal.Seen();
  terminal.Type(".quit\r");
  EXPECT_EQ(terminal.Wait(), 0);
}

TEST(TessilSqlTerminalPassword, AsksForAPasswordWithoutEchoingIt) {
  TTempFolder folder;
  TTempFolder home;
  MakeVaultTable(folder.Path(), "right one");
  TPseudoTerminal terminal(TESSIL_SQL_PATH, {folder.Path()}, home.Path());
  ASSERT_TRUE(terminal.WaitFor(kPrompt));
  terminal.Type("SELECT Secret FROM vault;\r");
  // The shell asks for a password when a statement opens the encrypted table and no password is
  // known.
  ASSERT_TRUE(terminal.WaitFor("Password: ")) << terminal.Seen();
  terminal.Type("wrong\r");
  ASSERT_TRUE(terminal.WaitFor("Password: ")) << "asked again after a wrong one";
  terminal.Type("right one\r");
  ASSERT_TRUE(terminal.WaitFor("| hidden |")) << terminal.Seen();
  terminal.Type(".quit\r");
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(terminal.Seen().find("wrong"), std::string::npos) << terminal.Seen();
  EXPECT_EQ(terminal.Seen().find("right one"), std::string::npos) << terminal.Seen();
  EXPECT_EQ(FileText(home / ".tessil_sql_history").find("right"), std::string::npos);
}

// A three-way join of 200 rows reads eight million row combinations: long
// enough to be stopped halfway.
void MakeNumbersTable(const std::string& folder) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "N", kTypeInteger)};
  std::vector<TRowFiller> rows;
  for (int number = 0; number < 200; ++number) {
    // Each filler captures its own number by value, so row i holds i, from 0 to 199.
    rows.push_back([number](TDataCursor& cursor, uint8_t* record) {
      SetIntegerField(cursor.Field(1), record, number);
    });
  }
  MakeTable(folder, "numbers", definition, rows);
}

TEST_F(TessilSqlTerminal, CtrlCStopsTheRunningStatementAndTheShellGoesOn) {
  MakeNumbersTable(folder_.Path());
  TPseudoTerminal terminal(TESSIL_SQL_PATH, {folder_.Path()}, home_.Path());
  ASSERT_TRUE(terminal.WaitFor(kPrompt));
  terminal.Type("SELECT COUNT(*) AS Pairs FROM numbers a, numbers b, numbers c;\r");
  // The progress bar shows that the statement runs.
  ASSERT_TRUE(terminal.WaitFor("%")) << terminal.Seen();
  terminal.Interrupt();
  // Up to ten seconds are allowed for the interrupt to stop the join.
  ASSERT_TRUE(terminal.WaitFor("Interrupted", std::chrono::seconds(10))) << terminal.Seen();
  ASSERT_TRUE(terminal.WaitFor(kPrompt)) << terminal.Seen();
  // At the prompt Ctrl-C neither ends the shell nor stops the next statement.
  terminal.Interrupt();
  terminal.Type("SELECT Small FROM kinds WHERE Ok;\r");
  ASSERT_TRUE(terminal.WaitFor("| 32767 |")) << terminal.Seen();
  terminal.Type(".quit\r");
  EXPECT_EQ(terminal.Wait(), 0) << terminal.Seen();
}

}  // namespace
}  // namespace tessil::test
