// tessil-sql run as a user runs it: scripts from -c, -f and standard input,
// each output mode over a value of every type, the timer and plan reports,
// passwords from a file, and the engine's errors with the exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"
#include "tests/tools/process_runner.h"
#include "tests/tools/sql_shell_tables.h"

namespace tessil::test {
namespace {

// Runs the shell with the given arguments and feeds input on standard input (empty by default).
TProcessRun RunShell(const std::vector<std::string>& arguments, const std::string& input = "") {
  return RunProcess(TESSIL_SQL_PATH, arguments, input);
}

class TessilSql : public ::testing::Test {
 protected:
  // Each test gets a fresh kinds table in its own folder.
  void SetUp() override { MakeKindsTable(folder_.Path()); }

  TTempFolder folder_;
};

// Three rows: the lowest values, the highest values, and a row of NULLs, which CSV writes as empty
// fields (12 commas for 13 columns). Fields holding a comma, quote or newline are quoted with
// inner quotes doubled, and the memo's newline stays raw inside the quotes. Bytes are written as
// lowercase hex.
constexpr const char* kKindsCsv =
    "Name,Born,At,Stamp,Ok,Small,Count,Big,Ratio,Price,Raw,Memo,Picture\n"
    "\"Zoë, \"\"☃\"\"\",0001-01-01,00:00:00,0001-01-01 00:00:00,false,-32768,-2147483648,"
    "-9223372036854775808,-0.1,-12.5,00abff,\"line one,\nline \"\"two\"\"\",01fe\n"
    "plain,9999-12-31,23:59:59.999,9999-12-31 12:34:56,true,32767,2147483647,"
    "9223372036854775807,1000000000000000000000,99999.99,102030,,\n"
    ",,,,,,,,,,,,\n";

TEST_F(TessilSql, CsvWritesEveryTypeInItsTextForm) {
  const TProcessRun run = RunShell({"-c", "SELECT * FROM kinds", folder_.Path()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, kKindsCsv);
  // With no --timer or --plan, nothing at all goes to standard error.
  EXPECT_EQ(run.err, "");
}

TEST_F(TessilSql, TableAndLineModesAlignTheValues) {
  const std::string query = "SELECT Name, Born, Price, Memo FROM kinds";
  const TProcessRun table = RunShell({"--mode", "table", "-c", query, folder_.Path()});
  EXPECT_EQ(table.exit_code, 0) << table.err;
  // Widths count characters, not bytes. "Zoë, "☃"" is 8 characters, so the Name column has 10
  // dashes even though ë and ☃ take more bytes. In table mode a newline is shown as \n and NULL is
  // written out as text.
  EXPECT_EQ(table.out,
            "+----------+------------+----------+-----------------------+\n"
            "| Name     | Born       | Price    | Memo                  |\n"
            "+----------+------------+----------+-----------------------+\n"
            "| Zoë, \"☃\" | 0001-01-01 | -12.5    | line one,\\nline \"two\" |\n"
            "| plain    | 9999-12-31 | 99999.99 | NULL                  |\n"
            "| NULL     | NULL       | NULL     | NULL                  |\n"
            "+----------+------------+----------+-----------------------+\n");
  const TProcessRun line =
      RunShell({"--mode", "line", "-c", query + " WHERE Born > '2000-01-01'", folder_.Path()});
  EXPECT_EQ(line.exit_code, 0) << line.err;
  // Names are right-aligned to the longest one: "Price" has 5 letters, so the others get a leading
  // space. Only the 9999-12-31 row passes the WHERE; the NULL row does not.
  EXPECT_EQ(line.out, " Name = plain\n Born = 9999-12-31\nPrice = 99999.99\n Memo = NULL\n");
}

// The same two statements from each source give the same rows.
TEST_F(TessilSql, RunsScriptsFromCommandsFilesAndStandardInput) {
  const std::string first = "SELECT Small FROM kinds WHERE Ok";
  // The ';' inside a block comment and inside a line comment must not split the statement. The
  // expected output has exactly two results.
  const std::string second = "/* ; */ SELECT Name -- ;\n FROM kinds WHERE Name = 'plain'";
  const std::string expected = "Small\n32767\nName\nplain\n";
  const std::string script = first + ";\n" + second + ";\n";
  WriteFileText(folder_ / "script.sql", script);
  const std::vector<std::pair<std::vector<std::string>, std::string>> sources = {
      {{"-c", first, "-c", second, folder_.Path()}, ""},
      {{"-c", script, folder_.Path()}, ""},
      {{"-f", folder_ / "script.sql", folder_.Path()}, ""},
      {{folder_.Path()}, script},
  };
  for (const auto& [arguments, input] : sources) {
    // The first argument ("-c", "-f" or the folder for standard input) tells which source failed.
    SCOPED_TRACE(arguments.front());
    const TProcessRun run = RunShell(arguments, input);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }
}

TEST_F(TessilSql, TimerAndPlanGoToStandardError) {
  const TProcessRun run = RunShell(
      {"--timer", "--plan", "-c", "SELECT Name FROM kinds WHERE Name = 'plain'", folder_.Path()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Name\nplain\n");
  EXPECT_NE(run.err.find("SQL statement (Executed with"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(">>>>> 1 rows affected"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 rows affected in "), std::string::npos) << run.err;
}

// One failing run: the arguments that follow the folder, its standard input, the expected status,
// a part of standard error, and the exact standard output.
struct TFailureCase {
  std::vector<std::string> arguments;  // after the folder
  std::string input;
  int exit_code;
  std::string error;  // a part of standard error
  std::string out;    // all of standard output
};

TEST_F(TessilSql, ErrorsGiveTheEnginesMessageAndTheExitStatus) {
  const std::string good = "SELECT Small FROM kinds WHERE Ok";
  const std::vector<TFailureCase> cases = {
      {{"-c", good + ";\n  SELEC 1;" + good},
       "",
       1,
       "Engine Error # 11949 SQL parsing error - Expected SELECT",
       "Small\n32767\n"},
      {{},
       good + ";\n\n   SELECT Nope FROM kinds;" + good,
       1,
       "at line 3, column",
       "Small\n32767\n"},
      {{"--keep-going", "-c", "SELECT * FROM missing;" + good},
       "",
       1,
       "Engine Error # 11010 Table or backup file 'missing' does not exist",
       "Small\n32767\n"},
      {{"--keep-going", "-c", "SELECT * FROM missing", "-c", good},
       "",
       1,
       "11010",
       "Small\n32767\n"},
      {{"-c", "UPDATE kinds SET Small = 'many';" + good},
       "",
       1,
       "Engine Error # 11950 SQL execution error - Internal error: type mismatch between column "
       "Small and constant value 'many' in UPDATE statement",
       ""},
      {{"-c", "SELECT 'open FROM kinds"}, "", 1, "Engine Error # 11949", ""},
      {{"-f", folder_ / "no-such.sql"}, "", 1, "cannot read the script", ""},
      {{"--password-file", folder_ / "no-such"}, "", 1, "cannot read the password file", ""},
      {{"--mode", "wide", "-c", good}, "", 2, "unknown mode \"wide\"", ""},
      {{"--password", "secret"}, "", 2, "unknown option --password", ""},
      {{"-c"}, "", 2, "-c needs a value", ""},
      {{"-c", good, "-f", folder_ / "script.sql"}, "", 2, "-c and -f do not go together", ""},
      {{"other-folder"}, "", 2, "more than one folder", ""},
  };
  for (const TFailureCase& failure : cases) {
    // The folder comes first and the case's arguments follow, so {"other-folder"} gives the shell
    // two folders.
    std::vector<std::string> arguments = {folder_.Path()};
    arguments.insert(arguments.end(), failure.arguments.begin(), failure.arguments.end());
    SCOPED_TRACE(arguments.back() + " " + failure.input);
    const TProcessRun run = RunShell(arguments, failure.input);
    EXPECT_EQ(run.exit_code, failure.exit_code);
    EXPECT_NE(run.err.find(failure.error), std::string::npos) << run.err;
    EXPECT_EQ(run.out, failure.out);
  }
}

TEST(TessilSqlFolders, AMissingFolderIsAnErrorAndMemoryIsAFolder) {
  TTempFolder folder;
  const TProcessRun missing = RunShell({"-c", "SELECT * FROM t", folder / "none"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("no database folder"), std::string::npos) << missing.err;
  // "Memory" is taken as a folder. The run fails only because table t does not exist there.
  const TProcessRun memory = RunShell({"-c", "SELECT * FROM t", "Memory"});
  EXPECT_EQ(memory.exit_code, 1);
  EXPECT_NE(memory.err.find("Engine Error # 11010"), std::string::npos) << memory.err;
}

TEST(TessilSqlPasswords, EncryptedTablesOpenWithAPasswordFromAFile) {
  TTempFolder folder;
  MakeVaultTable(folder.Path(), "right one");
  WriteFileText(folder / "wrong", "nope\n");
  // A CRLF line and a blank line come before the right password, and the table still opens: the
  // file's lines are tried in turn, and the "\r" does not spoil them.
  WriteFileText(folder / "passwords", "nope\r\n\nright one\n");
  const std::string query = "SELECT Secret FROM vault";
  const TProcessRun wrong =
      RunShell({"--password-file", folder / "wrong", "-c", query, folder.Path()});
  EXPECT_EQ(wrong.exit_code, 1);
  // A file holding only wrong passwords fails with exit status 1.
  EXPECT_NE(wrong.err.find("Engine Error # 10498"), std::string::npos) << wrong.err;
  EXPECT_EQ(wrong.err.find("nope"), std::string::npos) << "a password is never shown";
  const TProcessRun right =
      RunShell({"--password-file", folder / "passwords", "-c", query, folder.Path()});
  EXPECT_EQ(right.exit_code, 0) << right.err;
  EXPECT_EQ(right.out, "Secret\nhidden\n");
}

}  // namespace
}  // namespace tessil::test
