// SELECT against small tables: a table of statements with the rows each
// must give (as a multiset, or in order where ORDER BY fixes it), and the
// shape of live and canned results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/data_engine.h"
#include "engine/locale/locale_list.h"
#include "tests/sql/select_test_support.h"

namespace tessil::test {
namespace {

// emp: Id (primary), Name, Dept (indexed), Salary; dept: Id (primary), Title.
class SelectQueryTest : public SelectTest {
 protected:
  // Six employees chosen for edge cases: Dee has a NULL Dept, eve a NULL Salary and a lower-case
  // name, rows 2 and 6 match in everything but Id, and dept 40 has no employees.
  void SetUp() override {
    SelectTest::SetUp();
    TTableDefinition emp;
    emp.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Name", kTypeString, 20),
                  MakeField(3, "Dept", kTypeInteger), MakeField(4, "Salary", kTypeFloat)};
    // The unique key on Id and the index on Dept let the cases reach index-driven paths; the MIN
    // and MAX cases on Dept read the index, where a NULL comes first.
    emp.indexes = {MakeIndex("", {1}, true), MakeIndex("ByDept", {3}, false)};
    MakeTable("emp", emp,
              {{"1", "Ann", "10", "100.5"},
               {"2", "Bob", "20", "200"},
               {"3", "Cid", "10", "300"},
               {"4", "Dee", std::nullopt, "50"},
               {"5", "eve", "30", std::nullopt},
               {"6", "Bob", "20", "200"}});
    TTableDefinition dept;
    dept.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Title", kTypeString, 20)};
    dept.indexes = {MakeIndex("", {1}, true)};
    MakeTable("dept", dept, {{"10", "Sales"}, {"20", "Labs"}, {"40", "Empty"}});
  }
};

struct TQueryCase {
  const char* sql;
  std::vector<std::string> rows;
  bool ordered = false;
};

TEST_F(SelectQueryTest, StatementsGiveTheirRows) {
  // Worked sums: COUNT(Dept) is 5 because Dee's Dept is NULL, SUM(Dept) is 10+20+10+30+20 = 90;
  // grouped by Dept, 10 gives 100.5+300 = 400.5 and 30 gives NULL because eve has no salary; 400.5
  // / 2 = 200.25; emp times dept is 6 × 3 = 18 rows.
  const TQueryCase cases[] = {
      {"SELECT Name FROM emp WHERE Id = 3", {"Cid"}},
      {"SELECT Id FROM emp WHERE Dept = 10", {"1", "3"}},
      {"SELECT Id FROM emp WHERE Dept > 10 AND Salary >= 200", {"2", "6"}},
      {"SELECT Id FROM emp WHERE Name LIKE 'B%' OR Id = 1", {"1", "2", "6"}},
      // A comparison with NULL is false here, so NOT of it is true.
      {"SELECT Id FROM emp WHERE NOT (Dept = 10)", {"2", "4", "5", "6"}},
      {"SELECT Id FROM emp WHERE Dept IN (20, 30)", {"2", "5", "6"}},
      {"SELECT Id FROM emp WHERE Salary BETWEEN 100 AND 250", {"1", "2", "6"}},
      {"SELECT Id FROM emp WHERE Dept IS NULL", {"4"}},
      {"SELECT Id * 2 AS Twice, UPPER(Name) FROM emp WHERE Id < 3", {"2|ANN", "4|BOB"}},
      {"SELECT Name FROM emp ORDER BY Name", {"Ann", "Bob", "Bob", "Cid", "Dee", "eve"}, true},
      {"SELECT Name FROM emp ORDER BY Name DESC NOCASE",
       {"eve", "Dee", "Cid", "Bob", "Bob", "Ann"},
       true},
      {"SELECT Id, Salary FROM emp ORDER BY 2 DESC, 1 TOP 3", {"2|200", "6|200", "3|300"}, false},
      {"SELECT Id, Salary FROM emp ORDER BY Salary DESC, Id TOP 3",
       {"3|300", "2|200", "6|200"},
       true},
      {"SELECT DISTINCT Name FROM emp", {"Ann", "Bob", "Cid", "Dee", "eve"}},
      {"SELECT DISTINCT Dept, Salary FROM emp WHERE Dept = 20", {"20|200"}},
      {"SELECT COUNT(*) FROM emp", {"6"}},
      {"SELECT COUNT(Dept), SUM(Dept), MIN(Name), MAX(Salary) FROM emp", {"5|90|Ann|300"}},
      {"SELECT Dept, COUNT(*), SUM(Salary) FROM emp GROUP BY Dept",
       {"NULL|1|50", "10|2|400.5", "20|2|400", "30|1|NULL"},
       true},
      {"SELECT Dept, COUNT(*) FROM emp GROUP BY Dept HAVING COUNT(*) > 1", {"10|2", "20|2"}},
      {"SELECT Dept, AVG(Salary) FROM emp WHERE Dept = 20 GROUP BY Dept", {"20|200"}},
      {"SELECT COUNT(*) FROM emp WHERE Id > 100", {"0"}},
      // One grouped row from the indexes: Dept's index has a NULL first.
      {"SELECT MIN(Dept) FROM emp", {"10"}},
      {"SELECT MAX(Dept) FROM emp", {"30"}},
      {"SELECT MIN(Name) FROM emp", {"Ann"}},
      {"SELECT SUM(Salary) FROM emp WHERE Id > 100", {"NULL"}},
      {"SELECT SUM(Salary) / COUNT(Salary) FROM emp WHERE Dept = 10", {"200.25"}},
      {"SELECT e.Name, d.Title FROM emp e JOIN dept d ON e.Dept = d.Id",
       {"Ann|Sales", "Bob|Labs", "Bob|Labs", "Cid|Sales"}},
      {"SELECT e.Name, d.Title FROM emp e, dept d WHERE e.Dept = d.Id AND d.Title = 'Labs'",
       {"Bob|Labs", "Bob|Labs"}},
      {"SELECT e.Id, d.Title FROM emp e LEFT OUTER JOIN dept d ON e.Dept = d.Id",
       {"1|Sales", "2|Labs", "3|Sales", "4|NULL", "5|NULL", "6|Labs"}},
      {"SELECT d.Title, e.Id FROM dept d LEFT JOIN emp e ON e.Dept = d.Id WHERE e.Id IS NULL",
       {"Empty|NULL"}},
      // dept's row is found by its unique key and then fails the rest.
      {"SELECT e.Id, d.Title FROM emp e LEFT OUTER JOIN dept d ON e.Dept = d.Id AND d.Title = "
       "'Labs'",
       {"1|NULL", "2|Labs", "3|NULL", "4|NULL", "5|NULL", "6|Labs"}},
      {"SELECT a.Id, b.Name FROM emp a JOIN emp b ON b.Id = a.Id WHERE a.Dept = 10",
       {"1|Ann", "3|Cid"}},
      {"SELECT COUNT(*) FROM emp, dept", {"18"}},
      {"SELECT d.Title, e.Id FROM emp e RIGHT OUTER JOIN dept d ON e.Dept = d.Id",
       {"Sales|1", "Sales|3", "Labs|2", "Labs|6", "Empty|NULL"}},
      {"SELECT Id FROM emp WHERE Dept IN (SELECT Id FROM dept WHERE Title <> 'Sales')", {"2", "6"}},
      {"SELECT Id FROM emp WHERE Dept NOT IN (SELECT Id FROM dept) AND Id > 1", {"4", "5"}},
      {"SELECT d.Title, COUNT(*) FROM emp e JOIN dept d ON d.Id = e.Dept GROUP BY d.Title",
       {"Labs|2", "Sales|2"}},
      // Set operations: emp's Dept values are 10 10 20 20 30 NULL.
      {"SELECT Dept FROM emp UNION SELECT Id FROM dept", {"NULL", "10", "20", "30", "40"}},
      {"SELECT Dept FROM emp UNION ALL SELECT Id FROM dept",
       {"NULL", "10", "10", "20", "20", "30", "10", "20", "40"}},
      {"SELECT Dept FROM emp INTERSECT SELECT Id FROM dept", {"10", "20"}},
      {"SELECT Dept FROM emp INTERSECT ALL SELECT Dept FROM emp WHERE Id > 2",
       {"10", "20", "30", "NULL"}},
      {"SELECT Dept FROM emp EXCEPT SELECT Id FROM dept", {"NULL", "30"}},
      {"SELECT Dept FROM emp EXCEPT ALL SELECT Id FROM dept", {"NULL", "10", "20", "30"}},
      {"SELECT Dept FROM emp UNION ALL SELECT Id FROM dept EXCEPT SELECT Dept FROM emp WHERE Id < "
       "3",
       {"NULL", "30", "40"}},
      {"SELECT Name FROM emp WHERE Id < 3 UNION SELECT Title FROM dept ORDER BY 1 DESC TOP 3",
       {"Sales", "Labs", "Empty"},
       true},
  };
  // Set cases: INTERSECT ALL against Id > 2 (10, NULL, 30, 20) keeps one of each; EXCEPT ALL
  // removes one 10 and one 20; the chained case takes the nine UNION ALL values and then removes
  // every 10 and 20, leaving NULL, 30 and 40.
  for (const TQueryCase& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> rows = Query(c.sql);
    if (c.ordered) {
      EXPECT_EQ(rows, c.rows);
    } else {
      // Unordered cases compare sorted copies on both sides, so the engine may give their rows in
      // any order; this includes the ORDER BY 2 DESC, 1 TOP 3 case, which is marked unordered.
      EXPECT_EQ(Sorted(rows), Sorted(c.rows));
    }
  }
}

TEST_F(SelectQueryTest, ASingleTableQueryIsLiveWhenAskedAndNothingNeedsATable) {
  // The second argument asks for a live result; the returned cursor is then on emp itself instead
  // of on a result table.
  std::unique_ptr<TQueryResult> live = Run("SELECT * FROM emp WHERE Dept = 20", true);
  EXPECT_TRUE(live->Live());
  EXPECT_EQ(live->Cursor().TableName(), "emp");
  EXPECT_EQ(RowsOf(*live), (std::vector<std::string>{"2|Bob|20|200", "6|Bob|20|200"}));
  // Two rows match Dept = 20: the two Bobs, Ids 2 and 6.
  EXPECT_EQ(live->RowsAffected(), 2u);
  // Each of these needs sorting, a computed column, duplicate removal or aggregation, so the
  // result is canned even when live is asked for.
  for (const char* canned : {"SELECT * FROM emp ORDER BY Name", "SELECT Id + 1 FROM emp",
                             "SELECT DISTINCT Name FROM emp", "SELECT COUNT(*) FROM emp"}) {
    SCOPED_TRACE(canned);
    EXPECT_FALSE(Run(canned, true)->Live());
  }
  // Without the request, even a plain single-table SELECT is canned.
  EXPECT_FALSE(Run("SELECT * FROM emp")->Live());
}

TEST_F(SelectQueryTest, TheRowLimitAndTheProgressCallbackEndGeneration) {
  TQueryStatement statement(folder_object_);
  // With Id > 1 and a limit of 2, generation stops after Ids 2 and 3.
  statement.SetRowLimit(2);
  statement.Prepare("SELECT Id FROM emp WHERE Id > 1", 1, 1);
  EXPECT_EQ(RowsOf(*statement.Execute()), (std::vector<std::string>{"2", "3"}));
  // The limit is cleared before the statement is prepared again, so the next runs read all six
  // rows.
  statement.SetRowLimit(std::nullopt);
  statement.Prepare("SELECT Id FROM emp", 1, 1);
  std::vector<int> reported;
  // A callback that returns true lets generation go on; the last percent it receives must be 100.
  const std::unique_ptr<TQueryResult> all = statement.Execute({.progress = [&](int percent) {
    reported.push_back(percent);
    return true;
  }});
  EXPECT_EQ(all->RowsAffected(), 6u);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 100);
  // Asked to stop at the first report: the rows read so far are the result.
  const std::unique_ptr<TQueryResult> stopped =
      statement.Execute({.progress = [](int) { return false; }});
  EXPECT_LT(stopped->RowsAffected(), 6u);
}

TEST_F(SelectQueryTest, ResultColumnsAreNamedAfterTheirSources) {
  // A repeated name gets the suffix _1; aggregates are named "Count Of *", "Max Of Name" and so
  // on, with "Expr" for an argument that is an expression; an unaliased expression is
  // "Expression"; the alias RecordID comes out as RecordID_1.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"SELECT Id, Id FROM emp", {"Id", "Id_1"}},
      {"SELECT COUNT(*), COUNT(*) AS n, SUM(Id + 1), MAX(Name) FROM emp",
       {"Count Of *", "n", "Sum Of Expr", "Max Of Name"}},
      {"SELECT Id + 1, Name AS RecordID FROM emp", {"Expression", "RecordID_1"}},
      {"SELECT e.*, d.Title FROM emp e, dept d", {"Id", "Name", "Dept", "Salary", "Title"}},
  };
  for (const auto& [sql, names] : cases) {
    SCOPED_TRACE(sql);
    std::vector<std::string> got;
    const std::unique_ptr<TQueryResult> result = Run(sql);
    for (const TResultColumn& column : result->Columns())
      got.push_back(column.name);
    EXPECT_EQ(got, names);
  }
}

TEST_F(SelectQueryTest, AResultTableGoesWithItsResult) {
  // Opens and closes the Results database on each call, so each count is a fresh listing.
  const auto tables = [&] {
    TDataDirectory& results = session_->OpenDatabase("Results", private_folder_.Path());
    std::vector<std::string> names = results.ListTables();
    session_->CloseDatabase(&results);
    return names;
  };
  {
    // While this ordered result is alive, exactly one result table exists; once the block ends and
    // the result is destroyed, none is left.
    std::unique_ptr<TQueryResult> result = Run("SELECT Name FROM emp ORDER BY Name");
    EXPECT_EQ(tables().size(), 1u);
  }
  EXPECT_TRUE(tables().empty());
}

// The join holds its tables' read locks while it makes its rows only: with
// the result still open, and the tables too (a cursor of this session stays
// on each), another session writes to them at once.
TEST_F(SelectQueryTest, AJoinGivesItsTablesReadLocksBackOnceItsRowsAreMade) {
  // Cursors of this session stay open on both tables for the whole test, so the tables themselves
  // remain open while the other session writes.
  std::vector<std::unique_ptr<TDataCursor>> keep_open;
  for (const char* table : {"emp", "dept"}) {
    keep_open.push_back(TDataCursor::Create(*folder_object_));
    keep_open.back()->SetTableName(table);
    keep_open.back()->OpenCursor();
  }
  std::unique_ptr<TQueryResult> result =
      Run("SELECT e.Name, d.Title FROM emp e JOIN dept d ON d.Id = e.Dept NOJOINOPTIMIZE");
  EXPECT_EQ(RowsOf(*result).size(), 4u);
  // A second session on the same data folder, standing apart from this one.
  TDataSession other;
  TDataDirectory& folder = other.OpenDatabase("Other", folder_.Path());
  for (const char* table : {"emp", "dept"}) {
    SCOPED_TRACE(table);
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(folder);
    cursor->SetTableName(table);
    cursor->OpenCursor();
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->InitRecord(record.data());
    // Id 77 is new in both tables, whose keys are 1 to 6 and 10, 20, 40, so the insert can only
    // fail on a lock.
    SetCell(cursor->Field(1), record.data(), "77");
    // The insert must succeed with the join result still open, which shows the join gave its read
    // locks back once its four rows were made.
    EXPECT_NO_THROW(cursor->InsertRecord(record.data()));
    cursor->CloseCursor();
  }
  other.CloseDatabase(&folder);
  for (auto& cursor : keep_open)
    cursor->CloseCursor();
}

TEST_F(SelectQueryTest, ResultsThatStaySmallAreBuiltInMemory) {
  // Counts the result tables in the private folder; 0 means the result was built in memory.
  const auto files = [&] {
    TDataDirectory& results = session_->OpenDatabase("Results", private_folder_.Path());
    const size_t count = results.ListTables().size();
    session_->CloseDatabase(&results);
    return count;
  };
  // A single aggregate row and a TOP without DISTINCT stay in memory, while a DISTINCT with TOP
  // and a full ORDER BY each write one table.
  const struct {
    const char* sql;
    std::vector<std::string> rows;
    size_t files;
  } cases[] = {
      {"SELECT COUNT(*) FROM emp", {"6"}, 0},
      {"SELECT MAX(Salary) FROM emp WHERE Id > 1", {"300"}, 0},
      {"SELECT Name FROM emp ORDER BY Name TOP 2", {"Ann", "Bob"}, 0},
      {"SELECT Id FROM emp TOP 2", {"1", "2"}, 0},
      // Grouping and DISTINCT may hold more rows than they end with.
      {"SELECT DISTINCT Name FROM emp ORDER BY Name TOP 2", {"Ann", "Bob"}, 1},
      {"SELECT Name FROM emp ORDER BY Name", {"Ann", "Bob", "Bob", "Cid", "Dee", "eve"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::unique_ptr<TQueryResult> result = Run(c.sql);
    EXPECT_EQ(files(), c.files);
    EXPECT_EQ(RowsOf(*result), c.rows);
  }
  // Each result was destroyed at the end of its iteration, so no result table remains.
  EXPECT_EQ(files(), 0u);
}

TEST_F(SelectQueryTest, ResultTablesThatAKilledProcessLeftAreDroppedByTheNextUser) {
  TDataDirectory& results = session_->OpenDatabase("Results", private_folder_.Path());
  // One table carries the tessilqr0_ name prefix of result tables, the other does not; both are
  // made in Results before any query runs.
  for (const char* name : {"tessilqr0_12345", "keepme"}) {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(results);
    cursor->SetTableName(name);
    cursor->SetOptions({.exclusive = true});
    TTableDefinition definition;
    definition.fields = {MakeField(1, "Id", kTypeInteger)};
    cursor->CreateTable(definition);
  }
  // Running a canned query drops the prefixed table, and the listing below is taken while this
  // result is still open.
  std::unique_ptr<TQueryResult> result = Run("SELECT DISTINCT Dept FROM emp");
  std::vector<std::string> names = results.ListTables();
  session_->CloseDatabase(&results);
  // The open result's own table, and the table that is no result table.
  EXPECT_EQ(names.size(), 2u);
  EXPECT_NE(std::find(names.begin(), names.end(), "keepme"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "tessilqr0_12345"), names.end());
}

// The bytes of every result table's data file in the private folder.
std::string ResultFileBytes(const std::string& folder) {
  std::string bytes;
  // Gathers the raw bytes of every .dat file whose name starts with tessilqr; rfind at position 0
  // acts as a starts-with test.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("tessilqr", 0) != 0 || entry.path().extension() != ".dat") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    bytes += std::string(std::istreambuf_iterator<char>(file), {});
  }
  return bytes;
}

TEST_F(SelectQueryTest, LocaleAndEncryptedWithShapeTheResultTable) {
  const TLocaleList& locales = TDataEngine::Instance().Locales();
  // At least two locales are needed; the last one's identifier is used, and the result cursor must
  // report it.
  ASSERT_GT(locales.Count(), 1u);
  const uint32_t locale = locales.At(locales.Count() - 1).Identifier();
  const std::string tail = " LOCALE CODE " + std::to_string(locale) + " ENCRYPTED WITH 'secret'";
  {
    // The plain run shows that an unenciphered result table holds "Cid" as readable bytes; its
    // block ends, destroying the result before the enciphered run.
    std::unique_ptr<TQueryResult> plain = Run("SELECT Name FROM emp ORDER BY Name");
    EXPECT_NE(ResultFileBytes(private_folder_.Path()).find("Cid"), std::string::npos);
  }
  std::unique_ptr<TQueryResult> result = Run("SELECT Name FROM emp ORDER BY Name" + tail);
  EXPECT_EQ(result->Cursor().LocaleID(), locale);
  EXPECT_EQ(RowsOf(*result), (std::vector<std::string>{"Ann", "Bob", "Bob", "Cid", "Dee", "eve"}));
  // Written enciphered: no value of the rows is on the disk as it stands.
  const std::string bytes = ResultFileBytes(private_folder_.Path());
  // The enciphered result still writes a data file, so the missing "Cid" is not simply an empty
  // folder.
  EXPECT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find("Cid"), std::string::npos);
}

}  // namespace
}  // namespace tessil::test
