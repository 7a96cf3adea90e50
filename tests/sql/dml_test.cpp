// INSERT, UPDATE and DELETE on small tables: a sequence of statements, each
// with its rows affected and the table it leaves; joins in UPDATE ... FROM
// and DELETE; defaults, conversions and BLOB values; SELECT INTO and
// SELECT @@IDENTITY; the plan report of a change.
#include <gtest/gtest.h>

#include "tests/sql/dml_test_support.h"

namespace tessil::test {
namespace {

// One step of a statement sequence: the SQL, the rows affected it must report, and the sorted
// Id|Name|Qty|Price rows of items it must leave behind.
struct TChangeCase {
  const char* sql;
  uint32_t rows_affected;
  std::vector<std::string> items_after;
};

// The cases run in order on one fixture, so each expected table builds on the one before, and
// inserting, removing or reordering a case changes the later expectations. For example, the third
// UPDATE affects all 4 rows only because the first raised cog's Qty from 0 to 1 and the second
// gave nut Qty 2.
TEST_F(DmlTest, EachStatementChangesItsRowsAndReportsThem) {
  const TChangeCase cases[] = {
      {"UPDATE items SET Qty = Qty + 1 WHERE Qty < 10",
       2,
       {"1|bolt|10|0.5", "2|nut|20|0.25", "3|gear|6|12", "4|cog|1|3"}},
      // Values are read from the row as it was: the two columns swap.
      {"UPDATE items SET Qty = Id, Id = Qty WHERE Id = 2",
       1,
       {"1|bolt|10|0.5", "20|nut|2|0.25", "3|gear|6|12", "4|cog|1|3"}},
      // A change of the indexed Qty does not meet the same row again.
      {"UPDATE items SET Qty = Qty + 100 WHERE Qty >= 1",
       4,
       {"1|bolt|110|0.5", "20|nut|102|0.25", "3|gear|106|12", "4|cog|101|3"}},
      {"UPDATE items SET Name = UPPER(Name), Price = Price * 2 WHERE Name LIKE 'c%'",
       1,
       {"1|bolt|110|0.5", "20|nut|102|0.25", "3|gear|106|12", "4|COG|101|6"}},
      {"UPDATE items SET Price = NULL WHERE Id IN (SELECT ItemId FROM stock WHERE Stock > 8)",
       0,
       {"1|bolt|110|0.5", "20|nut|102|0.25", "3|gear|106|12", "4|COG|101|6"}},
      {"DELETE FROM items EXCLUSIVE WHERE Price > 10",
       1,
       {"1|bolt|110|0.5", "20|nut|102|0.25", "4|COG|101|6"}},
      {"INSERT INTO items EXCLUSIVE (Name, Id) VALUES ('pin', 7)",
       1,
       {"1|bolt|110|0.5", "20|nut|102|0.25", "4|COG|101|6", "7|pin|NULL|NULL"}},
      // A text value converts to the Integer column.
      {"INSERT INTO items VALUES ('8', 'axle', 3 * 4, 1.5, NULL)",
       1,
       {"1|bolt|110|0.5", "20|nut|102|0.25", "4|COG|101|6", "7|pin|NULL|NULL", "8|axle|12|1.5"}},
      {"INSERT INTO items (Id, Name, Qty) SELECT Id + 100, Name, Qty FROM items WHERE Id < 5",
       2,
       {"1|bolt|110|0.5", "101|bolt|110|NULL", "104|COG|101|NULL", "20|nut|102|0.25", "4|COG|101|6",
        "7|pin|NULL|NULL", "8|axle|12|1.5"}},
      {"UPDATE items EXCLUSIVE SET Price = 1 COMMIT INTERVAL 2 FLUSH",
       7,
       {"1|bolt|110|1", "101|bolt|110|1", "104|COG|101|1", "20|nut|102|1", "4|COG|101|1",
        "7|pin|NULL|1", "8|axle|12|1"}},
      // Without WHERE every row goes; the rows affected are the former count.
      {"DELETE FROM items", 7, {}},
      {"DELETE FROM items", 0, {}},
  };
  // Change returns the statement's rows affected. Both sides go through Sorted, so the expected
  // rows may be listed in any order. The sort is on text, so "101|..." comes before "20|...".
  for (const TChangeCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Change(c.sql), c.rows_affected);
    EXPECT_EQ(Items(), Sorted(c.items_after));
  }
}

// This starts again from the fixture's rows. Item 1 has stock 7; item 2 has stock rows 0 and 9;
// items 3 and 4 have none; and stock row 4 names item 9, which does not exist. That is why the
// LEFT OUTER JOIN case deletes exactly items 3 and 4.
TEST_F(DmlTest, JoinedRowsChooseTheRowsAndValues) {
  const TChangeCase cases[] = {
      // Item 2 has two stock rows: it is changed once, by the first.
      {"UPDATE items SET Qty = s.Stock FROM items JOIN stock s ON s.ItemId = items.Id",
       2,
       {"1|bolt|7|0.5", "2|nut|0|0.25", "3|gear|5|12", "4|cog|0|3"}},
      {"UPDATE items i SET Price = 9 FROM items i, stock s WHERE s.ItemId = i.Id AND s.Stock > 8",
       1,
       {"1|bolt|7|0.5", "2|nut|0|9", "3|gear|5|12", "4|cog|0|3"}},
      // Items without stock: the LEFT OUTER JOIN's NULL row.
      {"DELETE FROM items LEFT OUTER JOIN stock ON stock.ItemId = items.Id WHERE stock.ItemId "
       "IS NULL",
       2,
       {"1|bolt|7|0.5", "2|nut|0|9"}},
      {"DELETE FROM items JOIN stock s ON s.ItemId = items.Id WHERE s.Stock = 7", 1, {"2|nut|0|9"}},
  };
  // The join cases depend on each other too: the last DELETE finds stock 7 only through item 1,
  // which the earlier cases left in place.
  for (const TChangeCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Change(c.sql), c.rows_affected);
    EXPECT_EQ(Items(), Sorted(c.items_after));
  }
}

// log starts empty, so the identity reads 0 before any insert. The second INSERT passes NULL for
// Seq and still gets 2, and its text '12' fills the Integer Stamp. The INSERT ... SELECT adds bolt
// (Qty 10) and nut (Qty 20), numbered 3 and 4, and the identity is the last of them.
TEST_F(DmlTest, InsertFillsDefaultsAndTheSessionKeepsTheIdentity) {
  EXPECT_EQ(Query("SELECT @@IDENTITY"), std::vector<std::string>{"0"});
  Change("INSERT INTO log (Text) VALUES ('first')");
  Change("INSERT INTO log VALUES (NULL, 'second', '12')");
  EXPECT_EQ(Query("SELECT @@IDENTITY"), std::vector<std::string>{"2"});
  EXPECT_EQ(Change("INSERT INTO log (Text) SELECT Name FROM items WHERE Qty > 5"), 2u);
  EXPECT_EQ(Query("SELECT @@IDENTITY"), std::vector<std::string>{"4"});
  EXPECT_EQ(Sorted(Query("SELECT Seq, Text, Stamp FROM log")),
            Sorted({"1|first|7", "2|second|12", "3|bolt|7", "4|nut|7"}));
  // A table without an auto-increment column leaves the identity alone.
  Change("INSERT INTO items (Id) VALUES (50)");
  EXPECT_EQ(Query("SELECT @@IDENTITY"), std::vector<std::string>{"4"});
}

// The statement is prepared once and run twice. Each run takes the values set just before it, so
// id 1 gets Qty 41 and Name p1, and id 3 gets Qty 43 and Name p3.
TEST_F(DmlTest, ParametersAreReadAtEveryExecution) {
  TQueryStatement statement(folder_object_);
  statement.Prepare("UPDATE items SET Qty = ?, Name = ? WHERE Id = ?", 1, 1);
  ASSERT_EQ(statement.Params().size(), 3u);
  for (const int id : {1, 3}) {
    statement.Params()[0]->SetString(std::to_string(40 + id));  // converted to Integer
    statement.Params()[1]->SetString("p" + std::to_string(id));
    statement.Params()[2]->SetInteger(id);
    EXPECT_EQ(statement.Execute()->RowsAffected(), 1u);
  }
  EXPECT_EQ(Items(), Sorted({"1|p1|41|0.5", "2|nut|20|0.25", "3|p3|43|12", "4|cog|0|3"}));
}

// The copy reads only the 3 rows present before it began, not the ones it adds. The second copy
// then sees 1,1,2,2,3,3, keeps the four rows with N > 1 and adds 12,12,13,13.
TEST_F(DmlTest, ATableCopiedIntoItselfReadsOnlyItsFormerRows) {
  TTableDefinition copies;
  copies.fields = {MakeField(1, "N", kTypeInteger)};
  MakeTable("copies", copies, {{"1"}, {"2"}, {"3"}});
  EXPECT_EQ(Change("INSERT INTO copies SELECT * FROM copies"), 3u);
  EXPECT_EQ(Change("INSERT INTO copies SELECT N + 10 FROM copies WHERE N > 1"), 4u);
  EXPECT_EQ(Sorted(Query("SELECT N FROM copies")),
            Sorted({"1", "1", "2", "2", "3", "3", "12", "12", "13", "13"}));
}

// The value is read through the result's cursor: position at the start, fetch one record, then
// test the field for NULL. Only if it is not NULL are the blob's size and bytes read between
// OpenBlob and CloseBlob.
TEST_F(DmlTest, BlobValuesAreReplacedWhole) {
  // The Notes of item `id` as text; "NULL" for none.
  const auto notes_of = [&](int id) {
    std::unique_ptr<TQueryResult> result =
        Run("SELECT Notes FROM items WHERE Id = " + std::to_string(id));
    TDataCursor& cursor = result->Cursor();
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.MoveToBeginning();
    // A nonzero result from GetNextRecord is taken as no row.
    if (cursor.GetNextRecord(record.data()) != 0) return std::string("no row");
    if (IsFieldNull(cursor.Field(1), record.data())) return std::string("NULL");
    cursor.OpenBlob(1, record.data(), false, TBlobOpenMode::kRead, false);
    std::string text(size_t(cursor.GetBlobSize(1, record.data(), false)), '\0');
    cursor.ReadBlob(1, record.data(), false, uint32_t(text.size()),
                    reinterpret_cast<uint8_t*>(text.data()), 0);
    cursor.CloseBlob(1, record.data(), false);
    return text;
  };
  // The note is wrapped in a vector so that a failure prints it in the same form as the other
  // checks.
  const auto notes = [&] { return std::vector<std::string>{notes_of(1)}; };
  Change("UPDATE items SET Notes = 'a long note about the bolt' WHERE Id = 1");
  EXPECT_EQ(notes(), std::vector<std::string>{"a long note about the bolt"});
  // Writing a shorter value after a longer one must leave no tail of the old text.
  Change("UPDATE items SET Notes = 'short' WHERE Id = 1");
  EXPECT_EQ(notes(), std::vector<std::string>{"short"});
  Change("UPDATE items SET Notes = NULL WHERE Id = 1");
  EXPECT_EQ(notes(), std::vector<std::string>{"NULL"});
  Change("INSERT INTO items (Id, Notes) VALUES (9, 'new')");
  // Changing only Name must keep the Notes written by the INSERT.
  Change("UPDATE items SET Name = 'kept' WHERE Id = 9");
  EXPECT_EQ(Query("SELECT Name FROM items WHERE Id = 9"), std::vector<std::string>{"kept"});
  EXPECT_EQ(notes_of(9), "new");
}

// Only bolt (Qty 10) and nut (Qty 20) meet Qty >= 10, hence 2 rows.
TEST_F(DmlTest, SelectIntoMakesANewTableAndNeverReplacesOne) {
  const std::string into = "SELECT Id, Name AS Label INTO picked FROM items WHERE Qty >= 10";
  EXPECT_EQ(Run(into)->RowsAffected(), 2u);
  EXPECT_EQ(Sorted(Query("SELECT Id, Label FROM picked")), Sorted({"1|bolt", "2|nut"}));
  // Running the statement again must fail with TESSIL_TABLEEXISTS, and the next check shows that
  // the earlier rows stay untouched.
  EXPECT_EQ(Failure(into).code, TESSIL_TABLEEXISTS);
  EXPECT_EQ(Sorted(Query("SELECT Id, Label FROM picked")), Sorted({"1|bolt", "2|nut"}));
}

// With 4 rows, reading the first row reports 25 percent. Returning false stops the change before
// any row is written, so no rows are affected and items is unchanged.
TEST_F(DmlTest, TheProgressCallbackCanStopAChange) {
  // The first report comes after the first row is read: nothing changed.
  TQueryStatement statement(folder_object_);
  statement.Prepare("UPDATE items SET Qty = 99", 1, 1);
  std::vector<int> reports;
  auto result = statement.Execute({.progress = [&](int percent) {
    reports.push_back(percent);
    return false;
  }});
  EXPECT_EQ(result->RowsAffected(), 0u);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), 25);
  EXPECT_EQ(Items(), Sorted({"1|bolt|10|0.5", "2|nut|20|0.25", "3|gear|5|12", "4|cog|0|3"}));
  // Going on to the end reports 100 last.
  reports.clear();
  // The same statement object is prepared again for a second run. This time the callback returns
  // true, so all 4 names are inserted and the last report is 100.
  statement.Prepare("INSERT INTO log (Text) SELECT Name FROM items", 1, 1);
  result = statement.Execute({.progress = [&](int percent) {
    reports.push_back(percent);
    return true;
  }});
  EXPECT_EQ(result->RowsAffected(), 4u);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), 100);
}

// Price has no index, so its condition is reported as applied to each candidate row. Price > 1
// matches gear (12) and cog (3), hence "2 rows affected".
TEST_F(DmlTest, ThePlanReportsTheTablesAndWhatNoIndexAnswers) {
  TQueryStatement statement(folder_object_);
  statement.SetWantPlan(true);
  statement.Prepare("UPDATE items SET Price = 2 WHERE Price > 1", 1, 1);
  const std::vector<std::string> plan = statement.Execute()->Plan();
  const std::vector<std::string> expected = {
      std::string(80, '='),
      "SQL statement (Executed with 4.24 Build 1)",
      std::string(80, '='),
      "",
      "UPDATE items SET Price = 2 WHERE Price > 1",
      "",
      "Tables Involved",
      std::string(15, '-'),
      "",
      "items (items) table opened shared, has 4 rows",
      "",
      "Scan Expression Execution",
      std::string(25, '-'),
      "",
      "The expression:",
      "",
      "Price > 1",
      "",
      "is UN-OPTIMIZED and will be applied to each candidate row in the result set as",
      "the result set is generated",
      "",
      std::string(80, '='),
  };
  // The plan needs at least one line past the expected ones, because the rows-affected line after
  // them is read by index.
  ASSERT_GE(plan.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(plan.begin(), plan.begin() + long(expected.size())), expected);
  // rfind at position 0 works as a prefix test: the line must start with the rows-affected text,
  // and the time after it is left unchecked.
  EXPECT_EQ(plan[expected.size()].rfind(">>>>> 2 rows affected in ", 0), 0u);
  // A condition an index answers is not reported.
  statement.Prepare("DELETE FROM items WHERE Qty = 5", 1, 1);
  const std::vector<std::string> indexed = statement.Execute()->Plan();
  EXPECT_EQ(std::count(indexed.begin(), indexed.end(), "Scan Expression Execution"), 0);
}

}  // namespace
}  // namespace tessil::test
