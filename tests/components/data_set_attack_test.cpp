// Hostile use of a dataset: calls in the wrong state, event handlers that
// close the dataset or throw, bad search arguments and filter texts, and
// its database, its session or its ring changing under it. Whatever the
// caller does wrong, the dataset raises a clear error and stays usable.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/data_link.h"
#include "framework/data_source.h"
#include "framework/framework_messages.h"
#include "tests/components/component_test_support.h"
#include "tests/framework/error_text.h"

namespace tessil {
namespace {

using DataSetAttackTest = ComponentTest;

// An operation, and the event of it whose handler closes the dataset or
// throws.
struct TCloseCase {
  // Passed to SCOPED_TRACE, so a failing expectation names its case.
  const char* name;
  // Returns a reference to the handler slot, so one function both installs the hostile handler and
  // clears it again with nullptr.
  std::function<TDataSet::TDataSetNotifyEvent&(TDataSet&)> event;
  // Runs before the handler is installed; for example, StartEdit's own Edit must not fire a
  // BeforeEdit handler.
  std::function<void(TDataSet&)> prepare;
  std::function<void(TDataSet&)> operation;
};

void Nothing(TDataSet&) {}
// Leaves the dataset in edit state with a pending change, which the Post and Cancel cases need.
// Ids reads only the Id column, so a posted 99 does not disturb the checks.
void StartEdit(TDataSet& data_set) {
  data_set.Edit();
  data_set.FieldByName("Score").SetAsInteger(99);
}

// For each case, the handler closes the dataset in the middle of the operation. Afterwards the
// dataset must reopen with exactly rows 1 to 5: an aborted Append or Insert left no stray row, and
// an aborted Delete removed nothing.
TEST_F(DataSetAttackTest, AHandlerThatClosesTheDatasetEndsTheOperation) {
  CreateItems(SampleItems(5));
  const TCloseCase cases[] = {{"BeforeEdit", [](TDataSet & d) -> auto& {return d.BeforeEdit;
}
, Nothing, [](TDataSet& d) { d.Edit(); }
}  // namespace
, {"BeforeInsert", [](TDataSet& d) -> auto& {return d.BeforeInsert;
}  // namespace tessil
, Nothing, [](TDataSet& d) { d.Insert(); }
}
, {"BeforeScroll of Append", [](TDataSet& d) -> auto& {return d.BeforeScroll;
}
, Nothing, [](TDataSet& d) { d.Append(); }
}
, {"OnNewRecord", [](TDataSet& d) -> auto& {return d.OnNewRecord;
}
, Nothing, [](TDataSet& d) { d.Append(); }
}
, {"BeforePost", [](TDataSet& d) -> auto& {return d.BeforePost;
}
, StartEdit, [](TDataSet& d) { d.Post(); }
}
, {"BeforeCancel", [](TDataSet& d) -> auto& {return d.BeforeCancel;
}
, StartEdit, [](TDataSet& d) { d.Cancel(); }
}
, {"BeforeDelete", [](TDataSet& d) -> auto& {return d.BeforeDelete;
}
, Nothing, [](TDataSet& d) { d.Delete(); }
}
, {"BeforeScroll", [](TDataSet& d) -> auto& {return d.BeforeScroll;
}
, Nothing, [](TDataSet& d) { d.Next(); }
}
, {"AfterScroll", [](TDataSet& d) -> auto& {return d.AfterScroll;
}
, Nothing, [](TDataSet& d) { d.Last(); }
}
, {"OnCalcFields", [](TDataSet& d) -> auto& {return d.OnCalcFields;
}
, Nothing, [](TDataSet& d) { d.Next(); }
}
, {"AfterPost", [](TDataSet& d) -> auto& {return d.AfterPost;
}
, StartEdit, [](TDataSet& d) { d.Post(); }
}
,
}
;
for (const TCloseCase& c : cases) {
  SCOPED_TRACE(c.name);
  // Each call to ItemsDataSet gives a separate open dataset, so no case inherits another case's
  // state.
  TTableDataSet& data_set = *ItemsDataSet();
  c.prepare(data_set);
  c.event(data_set) = [](TDataSet& sender) { sender.Close(); };
  const std::string error = ErrorOf([&] { c.operation(data_set); });
  // Where the close lands decides the outcome: the operation may finish, find the dataset closed,
  // or have the close refused while the dataset is busy.
  EXPECT_TRUE(error == "no error" || error == kDataSetClosed || error == kDataSetBusy) << error;
  // Cleared before reopening, because Open positions on the first record and could fire
  // AfterScroll or OnCalcFields, closing the dataset again.
  c.event(data_set) = nullptr;
  // The dataset may still be open or already closed here; Close followed by Open rereads the
  // table, so the check sees what was stored.
  data_set.Close();
  data_set.Open();
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  data_set.Close();
}
}

// BeforeOpen calls Open on the dataset that is already opening; the nested call must not open it a
// second time, so AfterOpen runs exactly once.
TEST_F(DataSetAttackTest, AnOpenFromBeforeOpenOpensOnce) {
  CreateItems(SampleItems(2));
  // false leaves the dataset closed, so the handlers are in place before the first Open.
  TTableDataSet& data_set = *ItemsDataSet(false);
  int opened = 0;
  data_set.BeforeOpen = [](TDataSet& sender) { sender.Open(); };
  data_set.AfterOpen = [&opened](TDataSet&) { ++opened; };
  data_set.Open();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2}));
  data_set.Close();
}

// A handler's exception must reach the caller unwrapped, as std::runtime_error, and must not
// change the table's rows.
TEST_F(DataSetAttackTest, AHandlerThatThrowsLeavesTheDatasetUsable) {
  CreateItems(SampleItems(5));
  const TCloseCase cases[] = {{"BeforeEdit", [](TDataSet & d) -> auto& {return d.BeforeEdit;
}
, Nothing, [](TDataSet& d) { d.Edit(); }
}
, {"AfterEdit", [](TDataSet& d) -> auto& {return d.AfterEdit;
}
, Nothing, [](TDataSet& d) { d.Edit(); }
}
, {"OnNewRecord", [](TDataSet& d) -> auto& {return d.OnNewRecord;
}
, Nothing, [](TDataSet& d) { d.Insert(); }
}
, {"AfterInsert", [](TDataSet& d) -> auto& {return d.AfterInsert;
}
, Nothing, [](TDataSet& d) { d.Append(); }
}
, {"BeforePost", [](TDataSet& d) -> auto& {return d.BeforePost;
}
, StartEdit, [](TDataSet& d) { d.Post(); }
}
, {"BeforeDelete", [](TDataSet& d) -> auto& {return d.BeforeDelete;
}
, Nothing, [](TDataSet& d) { d.Delete(); }
}
, {"BeforeScroll", [](TDataSet& d) -> auto& {return d.BeforeScroll;
}
, Nothing, [](TDataSet& d) { d.Next(); }
}
, {"OnCalcFields", [](TDataSet& d) -> auto& {return d.OnCalcFields;
}
, Nothing, [](TDataSet& d) { d.Last(); }
}
, {"BeforeClose", [](TDataSet& d) -> auto& {return d.BeforeClose;
}
, Nothing, [](TDataSet& d) { d.Close(); }
}
,
}
;
for (const TCloseCase& c : cases) {
  SCOPED_TRACE(c.name);
  TTableDataSet& data_set = *ItemsDataSet();
  c.prepare(data_set);
  c.event(data_set) = [](TDataSet&) { throw std::runtime_error("handler failed"); };
  EXPECT_THROW(c.operation(data_set), std::runtime_error);
  c.event(data_set) = nullptr;
  // Drops any edit or insert state the failed operation left behind before the rows are read back.
  data_set.Cancel();
  // The failed BeforeDelete must keep record 1, and the failed Append or Insert must add no row.
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  data_set.Close();
}
}

TEST_F(DataSetAttackTest, CallsInTheWrongState) {
  CreateItems(SampleItems(3));
  TTableDataSet& data_set = *ItemsDataSet(false);
  // Cancel on a closed dataset does nothing and raises no error.
  data_set.Cancel();
  // Post on a closed dataset reports that it is not editing, not that it is closed.
  EXPECT_EQ(ErrorOf([&] { data_set.Post(); }), kDataSetNotEditing);
  EXPECT_EQ(ErrorOf([&] { data_set.Delete(); }), kDataSetClosed);
  EXPECT_EQ(ErrorOf([&] { data_set.SetKey(); }), kDataSetClosed);
  EXPECT_EQ(ErrorOf([&] { data_set.SetIndexName("ByName"); }), kDataSetClosed);
  EXPECT_EQ(ErrorOf([&] { data_set.Locate("Id", 1); }), kDataSetClosed);
  EXPECT_EQ(ErrorOf([&] { data_set.Lookup("Id", 1, "Name"); }), kDataSetClosed);
  EXPECT_EQ(ErrorOf([&] { data_set.FindFirst(); }), kDataSetClosed);
  EXPECT_EQ(ErrorOf([&] { data_set.GotoBookmark({1, 2, 3, 4}); }), kDataSetClosed);
  EXPECT_EQ(ErrorOf([&] { data_set.SetRecNo(2); }), kDataSetClosed);
  EXPECT_EQ(ErrorOf([&] { data_set.Refresh(); }), kDataSetClosed);
  // Default fields exist only while the dataset is open, so even Id is not found.
  EXPECT_EQ(ErrorOf([&] { data_set.FieldByName("Id"); }), "Field 'Id' not found");
  data_set.Open();
  // Twice in a row, and set-key followed by the edit calls.
  data_set.Edit();
  // A second Edit while already editing is accepted.
  data_set.Edit();
  data_set.Post();
  EXPECT_EQ(ErrorOf([&] { data_set.Post(); }), kDataSetNotEditing);
  data_set.SetKey();
  // Of the three rows, only one is missing at the end, so this Delete leaves key state without
  // removing a record.
  data_set.Delete();  // leaves the key state
  EXPECT_EQ(data_set.State(), TDataSetState::dsBrowse);
  data_set.SetKey();
  data_set.Edit();
  EXPECT_EQ(data_set.State(), TDataSetState::dsEdit);
  data_set.Cancel();
  data_set.Edit();
  // The cursor never moved, so the record being edited, and deleted, is Id 1, which leaves 2 and
  // 3.
  data_set.Delete();  // deletes the record being edited
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{2, 3}));
}

TEST_F(DataSetAttackTest, SearchesWithBadArguments) {
  CreateItems(SampleItems(5));
  TTableDataSet& data_set = *ItemsDataSet();
  // The cursor starts on Id 5, and each failed search below is checked to leave it there.
  data_set.Last();
  // Two field names with one value: Score is compared with NULL, and row 3 has a score, so nothing
  // matches.
  EXPECT_FALSE(data_set.Locate("Id;Score", 3));  // the missing value is NULL
  EXPECT_FALSE(data_set.Locate("Id", TVariant::Null()));
  // Text that is not a number raises a conversion error naming the field and the value, instead of
  // returning false.
  EXPECT_EQ(ErrorOf([&] { data_set.Locate("Id", "three"); }),
            "Invalid value for field 'Id': 'three'");
  EXPECT_EQ(ErrorOf([&] { data_set.Lookup("Id", 3, "Nothing"); }), "Field 'Nothing' not found");
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), 5);
  // Lookup returns the value from row 3 without moving the cursor from Id 5.
  EXPECT_EQ(data_set.Lookup("Id", 3, "Name").AsString(), "item3");
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), 5);
  EXPECT_EQ(ErrorOf([&] {
              data_set.FindKey({1, 2});
            }),
            "More key values than the current index has fields");
  // A range whose ends are the wrong way round holds nothing.
  data_set.SetRange({4}, {2});
  EXPECT_TRUE(data_set.IsEmpty());
  data_set.CancelRange();
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // A bookmark of the wrong size, of a deleted record, of another dataset.
  data_set.First();
  const TBookmark first = data_set.GetBookmark();
  data_set.Last();
  // A bookmark of the wrong size is ignored, and the cursor stays on Id 5.
  data_set.GotoBookmark({1, 2});
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), 5);
  TTableDataSet& other = *ItemsDataSet();
  // The other dataset deletes its current record, Id 1, which invalidates the bookmark taken on
  // that row here.
  other.Delete();
  EXPECT_FALSE(data_set.BookmarkValid(first));
  data_set.Refresh();
  // After the Refresh, the other dataset's bookmark is accepted here and leads to the row it now
  // sits on, Id 2, the one after the deleted record.
  data_set.GotoBookmark(other.GetBookmark());
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), 2);
}

TEST_F(DataSetAttackTest, FreeingTheDatabaseAndTheSessionUnderOpenDatasets) {
  CreateItems(SampleItems(3));
  TTableDataSet& first = *ItemsDataSet();
  first.Edit();
  first.FieldByName("Score").SetAsInteger(1);
  // Deleting the database closes each dataset using it, even one in the middle of an edit.
  delete database;
  EXPECT_FALSE(first.Active());
  // A replacement database with the same name and directory lets ItemsDataSet resolve "db" again.
  database = new TTESSILDatabase(session);
  database->SetDatabaseName("db");
  database->SetDirectory(folder.Path());
  TTableDataSet& second = *ItemsDataSet();
  EXPECT_EQ(Ids(second), (std::vector<int32_t>{1, 2, 3}));
  // Deleting the session closes its datasets, and a later Open fails with an error.
  delete session;
  EXPECT_FALSE(second.Active());
  EXPECT_NE(ErrorOf([&] { second.Open(); }), "no error");
}

// A data link asks for a 25-record buffer ring and then goes away while a record is being
// inserted. The insert buffer must survive the ring growing and shrinking around it.
TEST_F(DataSetAttackTest, LinksResizeTheRingWhileARecordIsInserted) {
  CreateItems(SampleItems(30));
  TTableDataSet& data_set = *ItemsDataSet();
  TDataSource source;
  source.SetDataSet(&data_set);
  // Moves to Id 11, so the insert sits in the middle of the table with records on both sides of it
  // in the ring.
  data_set.MoveBy(10);
  data_set.Insert();
  data_set.FieldByName("Id").SetAsInteger(100);
  {
    TDataLink wide;
    wide.SetBufferCount(25);
    wide.SetDataSource(&source);
    data_set.FieldByName("Score").SetAsInteger(7);
  }  // gone again: the ring shrinks around the inserted record
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), 100);
  data_set.Post();
  ASSERT_TRUE(data_set.Locate("Id", 100));
  EXPECT_EQ(data_set.FieldByName("Score").AsInteger(), 7);
  // 30 sample rows plus the inserted one.
  EXPECT_EQ(data_set.RecordCount(), 31);
  source.SetDataSet(nullptr);
}

TEST_F(DataSetAttackTest, AFilterThatDoesNotParseKeepsThePreviousFilter) {
  CreateItems(SampleItems(6));
  TTableDataSet& data_set = *ItemsDataSet();
  data_set.SetFilterText("Id < 3");
  data_set.SetFiltered(true);
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2}));
  // With the filter on, text that does not parse is refused, so both the filter text and the
  // visible rows stay as they were.
  EXPECT_NE(ErrorOf([&] { data_set.SetFilterText("Id <"); }), "no error");
  EXPECT_EQ(data_set.Filter(), "Id < 3");
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2}));
  data_set.SetFiltered(false);
  // With the filter off, the text is not parsed yet, so the error comes only when the filter is
  // switched on, and Filtered stays false.
  data_set.SetFilterText("((");
  EXPECT_NE(ErrorOf([&] { data_set.SetFiltered(true); }), "no error");
  EXPECT_FALSE(data_set.Filtered());
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DataSetAttackTest, AnotherUserEmptiesTheTableUnderAnOpenDataset) {
  CreateItems(SampleItems(8));
  TTableDataSet& mine = *ItemsDataSet();
  // From Id 1, moving by 3 reaches Id 4, the record that the bookmark marks.
  mine.MoveBy(3);
  const TBookmark fourth = mine.GetBookmark();
  TTableDataSet& other = OtherUser();
  while (!other.IsEmpty())
    other.Delete();
  // Changing the vanished record fails, but the test does not pin whether Edit, the assignment or
  // Post raises the error.
  EXPECT_NE(ErrorOf([&] {
              mine.Edit();
              mine.FieldByName("Score").SetAsInteger(5);
              mine.Post();
            }),
            "no error");
  mine.Cancel();
  // A bookmark to a deleted row raises no error here.
  mine.GotoBookmark(fourth);
  mine.Refresh();
  EXPECT_TRUE(mine.IsEmpty());
  EXPECT_EQ(Ids(mine), (std::vector<int32_t>{}));
  AppendItem(other, {.id = 9, .name = "back"});
  // The row that the other user adds shows up only after this Refresh.
  mine.Refresh();
  EXPECT_EQ(Ids(mine), (std::vector<int32_t>{9}));
}

// The dataset is destroyed while editing, and its BeforeClose throws. The destructor must not let
// the exception escape, and it must still give back its database use and its record lock.
TEST_F(DataSetAttackTest, ADatasetFreedWhileItsBeforeCloseThrows) {
  CreateItems(SampleItems(3));
  {
    TTableDataSet doomed;
    doomed.SetSessionName("Work");
    doomed.SetDatabaseName("db");
    doomed.TableName = "items";
    doomed.Open();
    doomed.Edit();
    doomed.FieldByName("Score").SetAsInteger(1);
    // Installed last, so that Open and Edit never call it.
    doomed.BeforeClose = [](TDataSet&) { throw std::runtime_error("handler failed"); };
  }
  // The database no longer counts the freed dataset, and closes without it.
  EXPECT_EQ(database->UseCount(), 0);
  database->Close();
  TTableDataSet& data_set = *ItemsDataSet();
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2, 3}));
  data_set.First();
  // The freed dataset was editing record 1; Edit succeeding here shows that its lock was released.
  data_set.Edit();  // the freed dataset's record lock went with it
  data_set.Cancel();
}

}  // namespace
}  // namespace tessil
