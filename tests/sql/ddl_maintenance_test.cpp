// EMPTY, OPTIMIZE, VERIFY, REPAIR, UPGRADE, EXPORT and IMPORT TABLE run
// through the query layer: rows affected, the table afterwards, and the
// progress, step and log hooks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "consts/error_codes.h"
#include "tests/sql/ddl_test_support.h"

namespace tessil::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test starts from table items with primary key id, secondary index ByName and the ten rows
// built below.
class DdlMaintenanceTest : public DdlTest {
 protected:
  void SetUp() override {
    DdlTest::SetUp();
    Exec(
        "CREATE TABLE items (id INTEGER, name VARCHAR(10), price FLOAT, PRIMARY KEY (id));"
        "CREATE INDEX ByName ON items (name)");
    std::vector<TCells> rows;
    for (int id = 1; id <= 10; ++id)
      rows.push_back(
          {std::to_string(id), std::string(1, char('j' - id + 1)), std::to_string(id) + ".5"});
    Insert("items", rows);
  }

  // Table files such as the backup items.dbk appear in the database folder, so the tests check
  // them through this path.
  std::string PathOf(const std::string& name) const {
    return (std::filesystem::path(folder_.Path()) / name).string();
  }
  static std::string FileText(const std::string& path) {
    // Read in binary so the "\r\n" line ends written by EXPORT reach the comparisons unchanged.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

TEST_F(DdlMaintenanceTest, EmptyAndOptimizeReportTheRowsTheyHandled) {
  std::vector<int> percents;
  TExecuteOptions options;
  // Collects every percentage that OPTIMIZE reports through the progress hook.
  options.progress = [&](int percent) {
    percents.push_back(percent);
    return true;
  };
  // With NOBACKUP no items.dbk is left behind, and all 10 rows count as affected.
  EXPECT_EQ(Exec("OPTIMIZE TABLE items ON ByName NOBACKUP", options), 10u);
  EXPECT_FALSE(std::filesystem::exists(PathOf("items.dbk")));
  EXPECT_THAT(percents, Contains(100));
  // Rewritten in name order: the physical order follows it.
  std::unique_ptr<TDataCursor> cursor = OpenTable("items");
  // Natural order reads records as they lie in the file; after the rewrite by ByName the first one
  // is name 'a', which is id 10.
  cursor->SwitchIndexNumber(kNaturalOrder);
  std::vector<uint8_t> record(cursor->RecordSize());
  ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
  EXPECT_EQ(GetIntegerField(cursor->Field(1), record.data()), 10);
  cursor->CloseCursor();

  // Without NOBACKUP the rewrite keeps the backup file.
  EXPECT_EQ(Exec("OPTIMIZE TABLE items"), 10u);
  EXPECT_TRUE(std::filesystem::exists(PathOf("items.dbk")));
  // An index the table does not have is refused with its own code.
  EXPECT_EQ(Failure("OPTIMIZE TABLE items ON Nothing").code, TESSIL_INVALIDINDEXNAME);

  // Asked for, the plan of a table statement is the statement's frame.
  TQueryStatement empty(folder_object_);
  // The plan is only filled when asked for before Prepare.
  empty.SetWantPlan(true);
  empty.Prepare("EMPTY TABLE items", 1, 1);
  const std::unique_ptr<TQueryResult> result = empty.Execute();
  EXPECT_EQ(result->RowsAffected(), 10u);
  EXPECT_FALSE(result->HasRows());
  const std::string rule(80, '=');
  // The frame is rules of 80 '=' around the header, the statement text between blank lines, and
  // the rows-affected line; that line ends in an elapsed time, so only its start is matched.
  EXPECT_THAT(result->Plan(), ElementsAre(rule, "SQL statement (Executed with 4.24 Build 1)", rule,
                                          "", "EMPTY TABLE items", "", rule,
                                          StartsWith(">>>>> 10 rows affected in "), rule));
  EXPECT_EQ(CountOf("items"), 0);
  // EMPTY drops rows only: the primary index and ByName, two in all, remain.
  EXPECT_EQ(DefinitionOf("items").indexes.size(), 2u);
  // Emptying an already empty table reports 0 rows.
  EXPECT_EQ(Exec("EMPTY TABLE items"), 0u);
}

TEST_F(DdlMaintenanceTest, VerifyRepairAndUpgradeLogThroughTheHooks) {
  std::vector<std::string> log;
  std::vector<std::string> steps;
  TExecuteOptions options;
  options.log = [&](const std::string& line) { log.push_back(line); };
  // Each step is recorded as its name and percent joined by a space, for example "Verifying
  // headers 100".
  options.step = [&](const std::string& step, int percent) {
    steps.push_back(step + " " + std::to_string(percent));
  };
  // VERIFY changes no rows, so it reports 0.
  EXPECT_EQ(Exec("VERIFY TABLE items", options), 0u);
  EXPECT_THAT(log, ElementsAre(StartsWith("Verification of table items started at"),
                               StartsWith("Verification of table items completed at")));
  EXPECT_THAT(steps, Contains("Verifying headers 100"));

  log.clear();
  // steps is not cleared, so the check below looks through the steps of VERIFY and REPAIR
  // together.
  Exec("REPAIR TABLE items FORCEINDEXREBUILD", options);
  ASSERT_FALSE(log.empty());
  EXPECT_THAT(log.front(), StartsWith("Repair of table items started at"));
  EXPECT_THAT(log.back(), StartsWith("Repair of table items completed at"));
  EXPECT_THAT(steps, Contains(StartsWith("Rebuilding indexes")));
  EXPECT_EQ(CountOf("items"), 10);

  log.clear();
  Exec("UPGRADE TABLE items", options);
  // A table already at version 4.00 gets this single log line instead of an upgrade.
  EXPECT_THAT(log, ElementsAre("items is already at the highest table version of 4.00, "
                               "upgrade aborted"));
  EXPECT_EQ(Failure("VERIFY TABLE missing").code, TESSIL_OSENOENT);
  // IF EXISTS turns the missing table into 0 rows instead of an error.
  EXPECT_EQ(Exec("VERIFY TABLE IF EXISTS missing", options), 0u);
}

TEST_F(DdlMaintenanceTest, ExportAndImportCarryTheRowsThroughAFile) {
  const std::string file = PathOf("items.txt");
  EXPECT_EQ(Exec("EXPORT TABLE items TO \"" + file + "\" DELIMITER ';' WITH HEADERS DECIMAL ','"),
            10u);
  const std::string text = FileText(file);
  // Text values are quoted, and the price 1.5 from SetUp is written with the decimal comma as
  // "1,5".
  EXPECT_THAT(text, StartsWith("id;name;price\r\n1;\"j\";1,5\r\n"));

  // copy has the columns of items but no primary key.
  Exec("CREATE TABLE copy (id INTEGER, name VARCHAR(10), price FLOAT)");
  EXPECT_EQ(Exec("IMPORT TABLE copy FROM \"" + file + "\" DELIMITER ';' WITH HEADERS DECIMAL ','"),
            10u);
  EXPECT_EQ(RowsOf("copy"), RowsOf("items"));

  // Without COLUMNS every field in table order; with it, those named.
  const std::string names = PathOf("names.txt");
  EXPECT_EQ(Exec("EXPORT TABLE items TO \"" + names + "\" COLUMNS (name, id)"), 10u);
  // Without DELIMITER or HEADERS the file is comma-separated with no names line.
  EXPECT_THAT(FileText(names), StartsWith("\"j\",1\r\n\"i\",2\r\n"));
  Exec("EMPTY TABLE copy");
  EXPECT_EQ(Exec("IMPORT TABLE copy FROM \"" + names + "\" COLUMNS (name, id)"), 10u);
  // Only name and id come back, so price is NULL; id 3 has name 'j' - 3 + 1 = 'h'.
  EXPECT_THAT(RowsOf("copy"), Contains("3|h|NULL"));
  Exec("EMPTY TABLE copy");
  EXPECT_EQ(Failure("IMPORT TABLE copy FROM \"" + file + "\" DELIMITER ';' DECIMAL ','").code,
            TESSIL_IMPORTERROR)
      << "without HEADERS the names line is read as a row";
}

TEST_F(DdlMaintenanceTest, ImportErrorsNameTheLineAndKeepTheRowsBeforeIt) {
  const std::string file = PathOf("bad.txt");
  // Only the second line is bad: its price "oops" does not convert.
  std::ofstream(file, std::ios::binary) << "11,\"k\",1.5\r\n12,\"l\",oops\r\n13,\"m\",2\r\n";
  const TStatementFailure failure = Failure("IMPORT TABLE items FROM \"" + file + "\"");
  EXPECT_EQ(failure.code, TESSIL_IMPORTERROR);
  EXPECT_THAT(failure.message, AllOf(HasSubstr("oops"), HasSubstr("Import data")));
  // The first line's row stays (10 + 1 = 11) and the third line is never read.
  EXPECT_EQ(CountOf("items"), 11);
  // A column that items lacks fails with TESSIL_OUTOFRANGE.
  EXPECT_EQ(Failure("EXPORT TABLE items TO \"" + file + "\" COLUMNS (nothing)").code,
            TESSIL_OUTOFRANGE);
  // A file that does not exist fails with some nonzero code.
  EXPECT_NE(Failure("IMPORT TABLE items FROM \"" + PathOf("none.txt") + "\"").code, 0);
}

}  // namespace
}  // namespace tessil::test
