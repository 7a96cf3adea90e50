// tessil-sql running table statements in scripts: what VERIFY and REPAIR
// find goes to standard error with the timer's rows affected, and a failing
// statement stops the script with the engine's message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/temp_folder.h"
#include "tests/tools/process_runner.h"

namespace tessil::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(TessilSqlDdl, ScriptsDefineAndCheckTables) {
  TTempFolder folder;
  const std::string script =
      "CREATE TABLE t (a INTEGER, b VARCHAR(5), PRIMARY KEY (a));\n"
      "CREATE INDEX ByB ON t (b);\n"
      "IMPORT TABLE t FROM \"" +
      folder / "rows.txt" +
      "\";\n"
      "VERIFY TABLE t;\n"
      "ALTER TABLE t ADD c INTEGER DEFAULT 7 NOBACKUP;\n"
      "SELECT * FROM t;\n"
      "EMPTY TABLE t;\n";
  WriteFileText(folder / "rows.txt", "1,\"x\"\r\n2,\"y\"\r\n");
  const TProcessRun run = RunProcess(TESSIL_SQL_PATH, {"--timer", "-c", script, folder.Path()}, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "a,b,c\n1,x,7\n2,y,7\n");
  EXPECT_THAT(run.err, HasSubstr("2 rows affected in"));
  EXPECT_THAT(run.err, HasSubstr("\nVerification of table t started at "));
  EXPECT_THAT(run.err, HasSubstr("\nVerification of table t completed at "));

  const TProcessRun again = RunProcess(
      TESSIL_SQL_PATH, {"-c", "CREATE TABLE t (a INTEGER); DROP TABLE t", folder.Path()}, "");
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_THAT(again.err, MatchesRegex("Engine Error # 13060 The table 't' already exists.*"));
}

}  // namespace
}  // namespace tessil::test
