/*
 * Checks that edits made through a table dataset reach storage: each posted, cancelled, inserted
 * or deleted change is read back from the same dataset, from a second dataset opened by OtherUser,
 * and from a separate process queried through TItemProcess. Further tests cover optimistic locking
 * with strict change detection, conversion and truncation of typed values after a close and
 * reopen, and CopyOnAppend. The ScoreOf helper refreshes the dataset before locating, so it sees
 * rows changed by others, and it moves that dataset's cursor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/components/component_test_support.h"
#include "tests/components/item_process.h"

namespace tessil {
namespace {

class DataSetEditingTest : public ComponentTest {
 protected:
  // Returns -1 when no row has the Id, so callers compare against -1 to confirm a deletion. The
  // Refresh comes first because a dataset that did not make the change would otherwise search its
  // stale copy.
  static int32_t ScoreOf(TDataSet& data_set, int32_t id) {
    data_set.Refresh();
    if (!data_set.Locate("Id", id)) return -1;
    return data_set.FieldByName("Score").AsInteger();
  }
};

TEST_F(DataSetEditingTest, ChangesReachASecondDatasetAndASecondProcess) {
  CreateItems(SampleItems(20));
  TTableDataSet& mine = *ItemsDataSet();
  TTableDataSet& other = OtherUser();
  // The process is pointed at the same folder, so it reads the table files that the datasets
  // write.
  TItemProcess process(folder.Path());
  ASSERT_EQ(process.Ask(TItemProcess::TAsk::kCount), 20);

  // Edit and post.
  ASSERT_TRUE(mine.Locate("Id", 5));
  mine.Edit();
  mine.FieldByName("Score").SetAsInteger(777);
  // While editing, OldValue is the stored value from before the edit; index 4 of SampleItems is
  // the row with Id 5, because the ids start at 1.
  EXPECT_EQ(mine.FieldByName("Score").OldValue().AsInteger(), SampleItems(20)[4].score);
  mine.Post();
  // After Post the stored value is the new one, so OldValue becomes 777.
  EXPECT_EQ(mine.FieldByName("Score").OldValue().AsInteger(), 777);
  EXPECT_EQ(mine.FieldByName("Id").AsInteger(), 5);
  EXPECT_EQ(ScoreOf(other, 5), 777);
  EXPECT_EQ(process.Ask(TItemProcess::TAsk::kScoreOf, 5), 777);

  // Cancel leaves the record as it was.
  mine.Edit();
  mine.FieldByName("Score").SetAsInteger(1);
  mine.Cancel();
  EXPECT_EQ(mine.FieldByName("Score").AsInteger(), 777);
  EXPECT_EQ(process.Ask(TItemProcess::TAsk::kScoreOf, 5), 777);

  // Insert and delete.
  AppendItem(mine, {.id = 100, .name = "new", .score = 42});
  EXPECT_EQ(ScoreOf(other, 100), 42);
  EXPECT_EQ(process.Ask(TItemProcess::TAsk::kScoreOf, 100), 42);
  ASSERT_TRUE(mine.Locate("Id", 7));
  mine.Delete();
  // After a delete the cursor moves to the following record: deleting Id 7 lands on 8.
  EXPECT_EQ(mine.FieldByName("Id").AsInteger(), 8);  // the next record
  EXPECT_EQ(ScoreOf(other, 7), -1);
  EXPECT_EQ(process.Ask(TItemProcess::TAsk::kScoreOf, 7), -1);
  // 20 rows, plus Id 100, minus Id 7, gives 20 again.
  EXPECT_EQ(process.Ask(TItemProcess::TAsk::kCount), 20);

  // What the other process inserts, a refresh shows.
  ASSERT_EQ(process.Ask(TItemProcess::TAsk::kInsert, 200), 0);
  mine.Refresh();
  // The 20 rows plus the one the process inserted make 21; without the Refresh the count would
  // still be 20.
  EXPECT_EQ(mine.RecordCount(), 21);
  EXPECT_EQ(ScoreOf(mine, 200), 0);
}

TEST_F(DataSetEditingTest, AnEditOfARecordAnotherUserChangedFails) {
  CreateItems(SampleItems(5));
  // In optimistic mode with strict detection, Edit compares the dataset's copy of the record with
  // the stored row.
  session->SetLockProtocol(TLockProtocol::lpOptimistic);
  session->SetStrictChangeDetection(true);
  TTableDataSet& mine = *ItemsDataSet();
  TTableDataSet& other = OtherUser();
  ASSERT_TRUE(mine.Locate("Id", 3));
  ASSERT_TRUE(other.Locate("Id", 3));
  other.Edit();
  other.FieldByName("Score").SetAsInteger(9);
  other.Post();
  // The dataset's copy is out of date: the edit cannot begin on it.
  EXPECT_THROW(mine.Edit(), ETESSILEngineError);
  EXPECT_EQ(mine.State(), TDataSetState::dsBrowse);
  // Refresh replaces the stale copy, so the next Edit succeeds and shows the other user's 9.
  mine.Refresh();
  mine.Edit();
  EXPECT_EQ(mine.FieldByName("Score").AsInteger(), 9);
  mine.Cancel();
}

TEST_F(DataSetEditingTest, TypedValuesRoundTripThroughTheRecord) {
  CreateItems({});
  TTableDataSet& data_set = *ItemsDataSet();
  data_set.Append();
  data_set.FieldByName("Id").SetAsInteger(1);
  // The text has 33 characters and the column is 20 wide (see the fields test), so it is stored
  // cut to "a name that is longe".
  data_set.FieldByName("Name").SetAsString("a name that is longer than twenty");
  // The text is converted to the SmallInt column on assignment.
  data_set.FieldByName("Score").SetAsString("-12");
  data_set.FieldByName("Price").SetAsFloat(2.5);
  data_set.FieldByName("Active").SetAsString("yes");
  data_set.FieldByName("Born").SetAsString("2020-02-29");
  data_set.FieldByName("Notes").SetAsString(std::string(3000, 'n'));
  data_set.Post();
  // Closing and reopening makes the checks below read stored values rather than the edit buffer.
  data_set.Close();
  data_set.Open();
  EXPECT_EQ(data_set.FieldByName("Name").AsString(), "a name that is longe");
  EXPECT_EQ(data_set.FieldByName("Score").AsInteger(), -12);
  EXPECT_EQ(data_set.FieldByName("Price").AsFloat(), 2.5);
  EXPECT_TRUE(data_set.FieldByName("Active").AsBoolean());
  EXPECT_EQ(data_set.FieldByName("Active").DisplayText(), "True");
  EXPECT_EQ(data_set.FieldByName("Born").AsString(), "2020-02-29");
  EXPECT_EQ(data_set.FieldByName("Notes").AsString(), std::string(3000, 'n'));
  EXPECT_EQ(data_set.FieldByName("Notes").DataType(), TFieldType::ftMemo);
  // Clearing makes values null; an out-of-range SmallInt is refused.
  data_set.Edit();
  data_set.FieldByName("Price").Clear();
  data_set.FieldByName("Notes").Clear();
  // 40000 exceeds the SmallInt maximum of 32767, so the assignment throws and Score keeps -12; the
  // edit stays open and Post still succeeds.
  EXPECT_THROW(data_set.FieldByName("Score").SetAsInteger(40000), EDatabaseError);
  data_set.Post();
  EXPECT_TRUE(data_set.FieldByName("Price").IsNull());
  EXPECT_TRUE(data_set.FieldByName("Notes").IsNull());
  EXPECT_TRUE(data_set.FieldByName("Price").Value().IsNull());
  EXPECT_EQ(data_set.FieldByName("Score").AsInteger(), -12);
}

TEST_F(DataSetEditingTest, CopyOnAppendCopiesTheCurrentRecord) {
  CreateItems(SampleItems(3));
  TTableDataSet& data_set = *ItemsDataSet();
  data_set.CopyOnAppend = true;
  ASSERT_TRUE(data_set.Locate("Id", 2));
  data_set.Append();
  EXPECT_EQ(data_set.FieldByName("Name").AsString(), "item2");
  EXPECT_EQ(data_set.FieldByName("Score").AsInteger(), SampleItems(3)[1].score);
  // Only Name and Score are checked as copied; Id is set explicitly, so the new row sorts after 3
  // as 9.
  data_set.FieldByName("Id").SetAsInteger(9);
  data_set.Post();
  EXPECT_EQ(Ids(data_set), (std::vector<int32_t>{1, 2, 3, 9}));
}

}  // namespace
}  // namespace tessil
