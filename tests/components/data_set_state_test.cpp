/*
 * Tests the state machine of a table dataset: which calls move it between the inactive, browse,
 * edit, insert and set-key states, and which After and Before events fire along the way. It also
 * checks which calls are refused in which state, how a failed cursor and an empty table behave,
 * and how an OnPostError handler retries or aborts a failed post. Each test creates its own items
 * table and opens a dataset on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/abort.h"
#include "tests/components/component_test_support.h"
#include "tests/framework/error_text.h"

namespace tessil {
namespace {

using DataSetStateTest = ComponentTest;

TEST_F(DataSetStateTest, TransitionsThroughTheStates) {
  CreateItems(SampleItems(3));
  TTableDataSet& data_set = *ItemsDataSet(false);
  std::vector<std::string> events;
  // note returns a handler that logs its name; the handlers hold events by reference, which is why
  // the dataset is closed at the end while the log still exists.
  auto note = [&events](const char* name) {
    return [&events, name](TDataSet&) { events.push_back(name); };
  };
  data_set.AfterOpen = note("open");
  data_set.AfterEdit = note("edit");
  data_set.AfterInsert = note("insert");
  data_set.AfterPost = note("post");
  data_set.AfterCancel = note("cancel");
  data_set.BeforeClose = note("before close");
  data_set.AfterClose = note("close");
  EXPECT_EQ(data_set.State(), TDataSetState::dsInactive);
  data_set.Open();
  EXPECT_EQ(data_set.State(), TDataSetState::dsBrowse);
  data_set.Edit();
  EXPECT_EQ(data_set.State(), TDataSetState::dsEdit);
  data_set.Cancel();
  EXPECT_EQ(data_set.State(), TDataSetState::dsBrowse);
  data_set.Insert();
  EXPECT_EQ(data_set.State(), TDataSetState::dsInsert);
  data_set.FieldByName("Id").SetAsInteger(10);
  data_set.Post();
  EXPECT_EQ(data_set.State(), TDataSetState::dsBrowse);
  data_set.SetKey();
  EXPECT_EQ(data_set.State(), TDataSetState::dsSetKey);
  data_set.Cancel();
  EXPECT_EQ(data_set.State(), TDataSetState::dsBrowse);
  data_set.Append();
  data_set.Close();  // cancels the pending insert
  EXPECT_EQ(data_set.State(), TDataSetState::dsInactive);
  // Append logs "insert", and the cancel done by Close comes before the close events; Cancel from
  // the set-key state logs nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"open", "edit", "cancel", "insert", "post", "insert",
                                              "cancel", "before close", "close"}));
  data_set.Open();
  // The posted Id 10 stayed in the table, while the appended record cancelled by Close did not.
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2, 3, 10}));
  data_set.Close();  // while the events' log lives
}

TEST_F(DataSetStateTest, IllegalTransitionsRaise) {
  CreateItems(SampleItems(2));
  TTableDataSet& data_set = *ItemsDataSet(false);
  // Both an edit and a move are refused while the dataset is closed.
  EXPECT_EQ(ErrorOf([&] { data_set.Edit(); }), "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(ErrorOf([&] { data_set.Next(); }), "Cannot perform this operation on a closed dataset");
  data_set.Open();
  EXPECT_EQ(ErrorOf([&] { data_set.FieldByName("Name").SetAsString("x"); }),
            "Table is not in edit or insert mode");
  EXPECT_EQ(ErrorOf([&] { data_set.Post(); }), "Dataset not in edit or insert mode");
  data_set.SetKey();
  // In the set-key state, only fields of the current index take values, and Name is not in the
  // primary index.
  EXPECT_EQ(ErrorOf([&] { data_set.FieldByName("Name").SetAsString("x"); }),
            "Field 'Name' is not in the current index");
  data_set.Cancel();
  data_set.Close();
  data_set.ReadOnly = true;
  data_set.Open();
  EXPECT_EQ(ErrorOf([&] { data_set.Edit(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(ErrorOf([&] { data_set.Append(); }), "Cannot modify a read-only dataset");
  // The refused Edit and Append leave the dataset in browse.
  EXPECT_EQ(data_set.State(), TDataSetState::dsBrowse);
}

TEST_F(DataSetStateTest, NoCursorAndEmptyTables) {
  CreateItems({});
  TTableDataSet& data_set = *ItemsDataSet(false);
  data_set.NoCursor = true;
  EXPECT_EQ(ErrorOf([&] { data_set.Open(); }), "Error creating table handle");
  EXPECT_FALSE(data_set.Active());
  // The failed Open leaves no use of the database behind.
  EXPECT_EQ(database->UseCount(), 0);
  data_set.NoCursor = false;
  data_set.Open();
  // An empty open table is at both Eof and Bof at once.
  EXPECT_TRUE(data_set.Eof());
  EXPECT_TRUE(data_set.Bof());
  EXPECT_TRUE(data_set.IsEmpty());
  EXPECT_EQ(data_set.RecordCount(), 0);
  EXPECT_EQ(ErrorOf([&] { data_set.Delete(); }),
            "Cannot perform this operation on an empty dataset");
  // Edit on an empty dataset inserts; CopyOnAppend has nothing to copy.
  data_set.CopyOnAppend = true;
  data_set.Edit();
  // On an empty table Edit switches to insert, and every field starts null.
  EXPECT_EQ(data_set.State(), TDataSetState::dsInsert);
  EXPECT_TRUE(data_set.FieldByName("Name").IsNull());
  data_set.Cancel();
  EXPECT_TRUE(data_set.IsEmpty());
}

TEST_F(DataSetStateTest, ErrorEventsRetryAbortOrFail) {
  CreateItems(SampleItems(2));
  TTableDataSet& data_set = *ItemsDataSet();
  int calls = 0;
  data_set.OnPostError = [&calls](TDataSet& sender, const EDatabaseError&, TDataAction& action) {
    // The first failure is mended and retried, the second aborted.
    if (++calls == 1) {
      sender.FieldByName("Id").SetAsInteger(50);
      action = TDataAction::daRetry;
    } else {
      action = TDataAction::daAbort;
    }
  };
  data_set.Append();
  data_set.FieldByName("Id").SetAsInteger(1);  // a duplicate key
  // Post fails on the duplicate key, the handler sets Id 50 and asks for a retry, and the second
  // attempt posts.
  data_set.Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2, 50}));
  data_set.Append();
  data_set.FieldByName("Id").SetAsInteger(2);
  // daAbort raises EAbort and leaves the record in insert state, so it can still be posted or
  // cancelled.
  EXPECT_THROW(data_set.Post(), EAbort);
  EXPECT_EQ(data_set.State(), TDataSetState::dsInsert);
  data_set.OnPostError = nullptr;
  // Without a handler, the engine's own error reaches the caller.
  EXPECT_THROW(data_set.Post(), ETESSILEngineError);
  data_set.Cancel();
}

}  // namespace
}  // namespace tessil
