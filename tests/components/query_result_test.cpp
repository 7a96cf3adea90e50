// What a query opens on: live results that edit the table, canned ones
// that refuse edits, the row limit, a detail query following its master,
// progress, and statements run through the database and the provider.
#include <gtest/gtest.h>

#include "framework/data_source.h"
#include "framework/field.h"
#include "framework/integer_field.h"
#include "framework/string_field.h"
#include "sql/query_statement.h"
#include "tests/components/query_test_support.h"

namespace tessil {
namespace {

using QueryResultTest = QueryTest;

// The live query sees Ids 36 to 40 of the 40 sample items, so it holds five rows, and Edit then
// Post change its first record, Id 36.
TEST_F(QueryResultTest, LiveResultEditsTheTableAndCannedResultRefusesEdits) {
  TTESSILQuery& live = NewQuery("SELECT * FROM items WHERE Id > 35");
  live.SetRequestLive(true);
  live.Open();
  EXPECT_FALSE(live.ReadOnly());
  EXPECT_TRUE(live.CanModify());
  EXPECT_EQ(live.RecordCount(), 5);
  live.Edit();
  live.FieldByName("Name").SetAsString("changed");
  live.Post();
  // The query is closed before the table is read, and the table is then searched both for the
  // edited row and for a row the edit did not touch.
  live.Close();
  TTableDataSet& table = *ItemsDataSet();
  // Id 40 keeps its sample name, so the Post changed only the current record.
  ASSERT_TRUE(table.Locate("Id", 40));
  EXPECT_EQ(table.FieldByName("Name").AsString(), "item6");
  ASSERT_TRUE(table.Locate("Id", 36));
  EXPECT_EQ(table.FieldByName("Name").AsString(), "changed");
  table.Close();

  // Asked for live, a query the SQL layer answers canned opens read-only.
  struct TCase {
    std::string sql;
    bool request_live;
  };
  // The first case asks for live and still has to come back read-only; the second never asks; both
  // hold all 40 rows.
  for (const TCase& c : {TCase{"SELECT Id, Name FROM items ORDER BY Name", true},
                         TCase{"SELECT * FROM items", false}}) {
    TTESSILQuery& canned = NewQuery(c.sql);
    canned.SetRequestLive(c.request_live);
    canned.Open();
    EXPECT_TRUE(canned.ReadOnly()) << c.sql;
    EXPECT_FALSE(canned.CanModify()) << c.sql;
    EXPECT_EQ(canned.RecordCount(), kItemCount) << c.sql;
    // Edit and Append fail with the same message, so neither can start a change on a canned
    // result.
    EXPECT_EQ(ErrorOf([&] { canned.Edit(); }), "Cannot modify a read-only dataset") << c.sql;
    EXPECT_EQ(ErrorOf([&] { canned.Append(); }), "Cannot modify a read-only dataset") << c.sql;
  }

  // A live result shows the selected columns under their names, and edits
  // reach the columns they stand for.
  TTESSILQuery& renamed = NewQuery("SELECT Name AS Title, Id FROM items WHERE Id = 2");
  renamed.SetRequestLive(true);
  renamed.Open();
  // Only the two selected columns become fields, in select order; Score exists in the table but is
  // absent from the result.
  ASSERT_EQ(renamed.FieldCount(), 2u);
  EXPECT_EQ(renamed.Fields(0).FieldName(), "Title");
  EXPECT_EQ(renamed.Fields(1).FieldName(), "Id");
  EXPECT_EQ(renamed.FindField("Score"), nullptr);
  renamed.Edit();
  renamed.FieldByName("Title").SetAsString("retitled");
  renamed.Post();
  renamed.Close();
  // A separate query reads the row back: Name carries the value posted through the "Title" alias,
  // while Score, which the live result never showed, must equal its sample value.
  TTESSILQuery& check = NewQuery("SELECT Name, Score FROM items WHERE Id = 2");
  check.Open();
  EXPECT_EQ(check.FieldByName("Name").AsString(), "retitled");
  EXPECT_EQ(check.FieldByName("Score").AsInteger(), SampleItems(2)[1].score);

  // ReadOnly set by hand keeps a live result from edits as well.
  live.SetReadOnly(true);
  live.Open();
  EXPECT_FALSE(live.CanModify());
}

TEST_F(QueryResultTest, PersistentFieldsBindToTheResultColumnsByName) {
  TComponent form;
  TTESSILQuery& query = NewQuery("SELECT Score, Name, Id FROM items WHERE Id = 5");
  auto* id = new TIntegerField(&form);
  id->SetFieldName("Id");
  id->SetDataSet(&query);
  auto* name = new TStringField(&form, 20);
  name->SetFieldName("Name");
  name->SetDataSet(&query);
  // Whether the result has three columns in another order or is SELECT *, only the two persistent
  // fields exist, and each finds its column by name; Id 5 reads back as "item5".
  for (const bool live : {false, true}) {
    query.SetRequestLive(live);
    query.SQL().SetText(live ? "SELECT * FROM items WHERE Id = 5"
                             : "SELECT Score, Name, Id FROM items WHERE Id = 5");
    query.Open();
    ASSERT_EQ(query.FieldCount(), 2u);
    EXPECT_EQ(id->AsInteger(), 5);
    EXPECT_EQ(name->AsString(), "item5");
    query.Close();
  }
  // A column of another type than its persistent field.
  query.SQL().SetText("SELECT Name AS Id, Name FROM items");
  EXPECT_EQ(ErrorOf([&] { query.Open(); }),
            "Type mismatch for field 'Id', expecting: Integer actual: String");
  EXPECT_FALSE(query.Active());
  // The form's fields are unhooked here because form ends with this test body while the query
  // lives on until TearDown clears the queries.
  id->SetDataSet(nullptr);
  name->SetDataSet(nullptr);
}

TEST_F(QueryResultTest, MaxRowCountLimitsResultsAndReachesAPreparedStatement) {
  // The limit caps the rows read: the first three, then put in order.
  TTESSILQuery& query = NewQuery("SELECT Id FROM items ORDER BY Id DESC");
  // Without the limit, DESC would start at 40, 39, 38; with it, rows 1 to 3 are read first and
  // only then sorted, which gives 3, 2, 1.
  query.SetMaxRowCount(3);
  query.Open();
  EXPECT_EQ(Ids(query), (std::vector<int32_t>{3, 2, 1}));
  query.Close();
  // Close keeps the preparation, and a new limit leaves it in place, yet the next Open still
  // honours the new value of 5.
  EXPECT_TRUE(query.Prepared());
  query.SetMaxRowCount(5);
  EXPECT_TRUE(query.Prepared());
  query.Open();
  EXPECT_EQ(query.RecordCount(), 5);
  query.Close();
  // SetMaxRowCount stores any negative count as -1, and the query then returns all 40 rows.
  query.SetMaxRowCount(-7);  // any negative count is no limit
  EXPECT_EQ(query.MaxRowCount(), -1);
  query.Open();
  EXPECT_EQ(query.RecordCount(), kItemCount);
}

TEST_F(QueryResultTest, DetailQueryFollowsItsMaster) {
  TTESSILQuery& master = NewQuery("SELECT Id, Score FROM items WHERE Id <= 3");
  TDataSource source;
  source.SetDataSet(&master);
  // The detail's "Score" comes from the master; "Id" is bound by hand.
  TTESSILQuery& detail =
      NewQuery("SELECT Id FROM items WHERE Score = :Score AND Id >= :Id ORDER BY Id");
  detail.SetDataSource(&source);
  // With Id >= 1 every item passes that condition, so the expected ids depend on the score alone.
  detail.ParamByName("Id").SetAsInteger(1);
  master.Open();
  detail.Open();
  // This scans all 40 sample items for those with the given score, in Id order, which matches the
  // detail's ORDER BY Id.
  auto expected_for = [&](int32_t score) {
    std::vector<int32_t> ids;
    for (const TItem& item : SampleItems(kItemCount)) {
      if (item.score == score) ids.push_back(item.id);
    }
    return ids;
  };
  // Each Next on the master refreshes the detail: its Score parameter takes the master's current
  // Score, and its rows change to match.
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    const int32_t score = master.FieldByName("Score").AsInteger();
    EXPECT_EQ(Ids(detail), expected_for(score));
    EXPECT_EQ(detail.ParamByName("Score").AsInteger(), score);
    master.Next();
  }
  // Moving back with Prior refreshes the detail in the same way.
  master.Prior();
  EXPECT_EQ(Ids(detail), expected_for(master.FieldByName("Score").AsInteger()));

  // A master without a parameter's field.
  TTESSILQuery& orphan = NewQuery("SELECT Id FROM items WHERE Price = :Price");
  orphan.SetDataSource(&source);
  EXPECT_EQ(ErrorOf([&] { orphan.Open(); }), "Field 'Price' not found");
  // Both details are unhooked from source, a local that ends with this test body while the queries
  // live until TearDown.
  detail.SetDataSource(nullptr);
  orphan.SetDataSource(nullptr);
}

TEST_F(QueryResultTest, ProgressReachesTheHandlerWhichMayStopTheStatement) {
  TTESSILQuery& query = NewQuery("SELECT Id, Name FROM items ORDER BY Name");
  std::vector<uint16_t> percents;
  query.OnQueryProgress = [&](TTESSILQuery&, uint16_t percent, bool& abort) {
    percents.push_back(percent);
    // Once a report reaches 50 percent the handler asks to stop, and the statement ends with only
    // part of the rows.
    abort = percent >= 50;
  };
  query.Open();
  ASSERT_FALSE(percents.empty());
  EXPECT_GE(percents.back(), 50);
  EXPECT_LT(query.RecordCount(), kItemCount);
}

TEST_F(QueryResultTest, StreamsMoveRowsBetweenQueries) {
  // Creates an empty table "copy" with the items layout, which serves as a live target for the
  // copied rows.
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*database->DataDirectory());
  cursor->SetTableName("copy");
  cursor->SetOptions({.exclusive = true});
  cursor->CreateTable(ItemsTable());
  cursor->CloseCursor();
  TTESSILQuery& target = NewQuery("SELECT * FROM copy");
  target.SetRequestLive(true);
  // Saving a closed query to a stream raises the closed-dataset error.
  EXPECT_EQ(ErrorOf([&] { target.SaveToStream(); }),
            "Cannot perform this operation on a closed dataset");
  target.Open();
  ASSERT_TRUE(target.IsEmpty());

  // The first five rows through a text file, the last five through a stream.
  TTESSILQuery& first = NewQuery("SELECT * FROM items WHERE Id <= 5");
  first.Open();
  const std::string file = folder.Path() + "/first.txt";
  // Ids 1 to 5 go out to the text file; the canned first refuses to take them back, while the live
  // target takes all five.
  EXPECT_EQ(first.ExportTable(file), 5);
  EXPECT_EQ(ErrorOf([&] { first.ImportTable(file); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(target.ImportTable(file), 5);
  TTESSILQuery& last = NewQuery("SELECT * FROM items WHERE Id > 35");
  last.SetRequestLive(true);
  last.Open();
  // Ids 36 to 40 are selected, so Next stands on 37, and the save must leave it there.
  last.Next();  // the active record survives the save
  const std::vector<uint8_t> stream = last.SaveToStream();
  EXPECT_EQ(last.FieldByName("Id").AsInteger(), 37);
  target.LoadFromStream(stream);
  // The target now holds the five imported rows followed by the five streamed ones.
  EXPECT_EQ(Ids(target), (std::vector<int32_t>{1, 2, 3, 4, 5, 36, 37, 38, 39, 40}));
  target.First();
  EXPECT_EQ(target.FieldByName("Name").AsString(), "item1");
}

TEST_F(QueryResultTest, DatabaseAndProviderRunStatementsThroughAQuery) {
  // Execute returns the row count: Id < 11 gives Ids 1 to 10.
  EXPECT_EQ(database->Execute("SELECT Id FROM items WHERE Id < 11"), 10);
  TParams params;
  params.Add("low", TFieldType::ftInteger).SetValue(31);
  // With low bound to 31, Ids 31 to 40 give ten rows.
  EXPECT_EQ(database->Execute("SELECT Id FROM items WHERE Id >= :low", &params), 10);
  // A given query is pointed at the database and keeps its result.
  TTESSILQuery query;
  // The passed query is left open on the result, with the database name and session set.
  EXPECT_EQ(database->Execute("SELECT Id FROM items WHERE Id >= :low", &params, &query), 10);
  EXPECT_TRUE(query.Active());
  EXPECT_EQ(query.DatabaseName(), "db");
  EXPECT_EQ(query.SessionName(), "Work");
  query.Close();

  TTableDataSet& table = *ItemsDataSet(false);
  EXPECT_EQ(table.PSExecuteStatement("SELECT Id FROM items WHERE Id >= :low", params), 10);
  // Unparsable SQL raises an error with some message.
  EXPECT_NE(ErrorOf([&] { database->Execute("SELECT FROM"); }), "");

  // What a resolver asks of the statement.
  struct TCase {
    std::string sql;
    std::string table;
    std::string order;
  };
  // The table name is given only for a single-table statement, and the default order is the ORDER
  // BY columns joined by ";", so "Name, Id" becomes "Name;Id"; a join or unparsable text gives
  // empty strings without raising.
  const std::vector<TCase> cases = {
      {"SELECT Id, Name FROM items WHERE Id > :low ORDER BY Name, Id", "items", "Name;Id"},
      {"SELECT * FROM items i, copy c WHERE i.Id = c.Id", "", ""},
      {"SELECT FROM", "", ""},
  };
  for (const TCase& c : cases) {
    query.PSSetCommandText(c.sql);
    EXPECT_EQ(query.PSGetTableName(), c.table) << c.sql;
    EXPECT_EQ(query.PSGetDefaultOrder(), c.order) << c.sql;
  }
  // Empty command text leaves the SQL as the last text set, stored with a trailing newline.
  query.PSSetCommandText("");
  EXPECT_EQ(query.SQL().Text(), "SELECT FROM\n");
  query.SQL().SetText("SELECT Id FROM items WHERE Id >= :low");
  query.ParamByName("low").SetAsInteger(1);
  query.Open();
  // PSSetParams closes the open query and copies low = 31 over the hand-set 1, so PSExecute then
  // returns Ids 31 to 40.
  query.PSSetParams(params);
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.ParamByName("low").AsInteger(), 31);
  query.PSExecute();
  EXPECT_EQ(query.RecordCount(), 10);
}

}  // namespace
}  // namespace tessil
