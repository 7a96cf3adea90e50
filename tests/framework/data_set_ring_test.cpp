/*
 * Checks a dataset's ring of record buffers as a five-row grid sees it, over forty in-memory rows
 * whose N column holds 10 to 400. SetUp wires the link to the source and the source to the
 * dataset, opens it, appends the rows and returns to the first. The link counts each notification
 * it receives, so tests compare its counters before and after an action. One test drives random
 * moves against a simple model; the others cover editing, bookmarks and search, filtering with
 * controls disabled, and resizing the window.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "framework/data_link.h"
#include "framework/data_source.h"
#include "framework/integer_field.h"
#include "tests/framework/memory_data_set.h"

namespace tessil {
namespace {

// The field numbers start at 1 because the memory dataset indexes its row layout by field number.
std::vector<TFieldDef> NumberDefs() {
  return {{.name = "N", .data_type = TFieldType::ftInteger, .field_no = 1},
          {.name = "Text", .data_type = TFieldType::ftString, .size = 10, .field_no = 2}};
}

// A grid's link: it shows five rows and notes what it is told.
class TGridLink : public TDataLink {
 public:
  // Counters bumped by the overrides below; tests read them as snapshots around an action.
  int changes = 0;
  int scrolls = 0;
  int activations = 0;
  int editing_changes = 0;

  // The values of N in the rows the link shows, first to last.
  std::vector<int> Rows() {
    // Visits each buffer of the window by making it the link's active record, then restores the
    // old one so the dataset's current row is unchanged afterwards.
    std::vector<int> rows;
    const int active = ActiveRecord();
    for (int i = 0; i < RecordCount(); ++i) {
      SetActiveRecord(i);
      rows.push_back(DataSet()->FieldByName("N").AsInteger());
    }
    SetActiveRecord(active);
    return rows;
  }

 protected:
  void ActiveChanged() override { ++activations; }
  void DataSetChanged() override { ++changes; }
  void DataSetScrolled(int) override { ++scrolls; }
  void EditingChanged() override { ++editing_changes; }
};

class DataSetRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every later check of Rows expects five rows, which forty rows always fill.
    link.SetBufferCount(5);
    link.SetDataSource(&source);
    source.SetDataSet(&data_set);
    data_set.Open();
    // Row k, counting from 0, gets N = (k + 1) * 10 and so RecNo k + 1; the model below relies on
    // this.
    for (int n = 1; n <= kRows; ++n) {
      data_set.Append();
      data_set.FieldByName("N").SetAsInteger(n * 10);
      data_set.Post();
    }
    data_set.First();
  }

  static constexpr int kRows = 40;
  TMemoryDataSet data_set{NumberDefs()};
  TDataSource source;
  TGridLink link;
};

TEST_F(DataSetRingTest, RandomMovesAgainstAModel) {
  // Model: the current row and whether a move ran into an end.
  std::mt19937 random(7);
  // A 0-based row index; a failed check reports the step for replay, since the seed is fixed.
  int model = 0;
  for (int step = 0; step < 400; ++step) {
    // Choices 2 to 5 all move, so MoveBy runs twice as often as First and Last together.
    const int choice = int(random() % 6);
    if (choice == 0) {
      data_set.First();
      model = 0;
    } else if (choice == 1) {
      data_set.Last();
      model = kRows - 1;
    } else {
      const int distance = int(random() % 15) - 7;
      const int moved = data_set.MoveBy(distance);
      // With model 36 and distance 6 the target clamps to 39, MoveBy must report 3 and Eof must be
      // set because 42 runs past the last row.
      const int target = std::clamp(model + distance, 0, kRows - 1);
      if (distance != 0) {
        EXPECT_EQ(moved, target - model) << "step " << step;
        if (model + distance > kRows - 1) {
          EXPECT_TRUE(data_set.Eof());
        }
        if (model + distance < 0) {
          EXPECT_TRUE(data_set.Bof());
        }
      }
      model = target;
    }
    ASSERT_EQ(data_set.FieldByName("N").AsInteger(), (model + 1) * 10) << "step " << step;
    ASSERT_EQ(data_set.RecNo(), model + 1);
    // The grid's window holds the current row and consecutive rows around it.
    const std::vector<int> rows = link.Rows();
    ASSERT_EQ(rows.size(), 5u);
    // ActiveRecord is the current row's place in the window, wherever the ring has scrolled it.
    ASSERT_EQ(rows[size_t(link.ActiveRecord())], (model + 1) * 10);
    // Steps of exactly 10 prove the window is an unbroken run of rows.
    for (size_t i = 1; i < rows.size(); ++i)
      ASSERT_EQ(rows[i], rows[i - 1] + 10);
  }
}

TEST_F(DataSetRingTest, EditsThroughTheRing) {
  // Insert puts the new row before this one, so 125 lands between 120 and 130.
  data_set.MoveBy(12);  // N = 130
  const int editing_changes = link.editing_changes;
  data_set.Insert();
  EXPECT_EQ(link.editing_changes, editing_changes + 1);
  data_set.FieldByName("N").SetAsInteger(125);
  data_set.Post();
  EXPECT_EQ(data_set.FieldByName("N").AsInteger(), 125);
  data_set.Next();
  EXPECT_EQ(data_set.FieldByName("N").AsInteger(), 130);
  data_set.Edit();
  data_set.FieldByName("N").SetAsInteger(131);
  EXPECT_TRUE(data_set.Modified());
  data_set.Cancel();
  EXPECT_EQ(data_set.FieldByName("N").AsInteger(), 130);
  data_set.Delete();
  EXPECT_EQ(data_set.FieldByName("N").AsInteger(), 140);
  // Forty again: one row inserted and one deleted.
  EXPECT_EQ(data_set.RowCount(), size_t(kRows));
  // CheckBrowseMode posts a modified record and cancels an unmodified one.
  data_set.Edit();
  data_set.FieldByName("N").SetAsInteger(141);
  data_set.Next();
  data_set.Prior();
  EXPECT_EQ(data_set.FieldByName("N").AsInteger(), 141);
  data_set.Append();
  data_set.Next();
  EXPECT_EQ(data_set.RowCount(), size_t(kRows));
}

TEST_F(DataSetRingTest, BookmarksAndTheGenericSearch) {
  // Row 21, N = 210; the bookmark keeps that row's identity, not its position.
  data_set.MoveBy(20);
  const TBookmark mark = data_set.GetBookmark();
  data_set.First();
  data_set.Insert();  // a row before every other
  data_set.FieldByName("N").SetAsInteger(5);
  data_set.Post();
  data_set.GotoBookmark(mark);
  EXPECT_EQ(data_set.FieldByName("N").AsInteger(), 210);
  // The lower-case name still finds field N; 300 was row 30 and the inserted row makes it 31.
  EXPECT_TRUE(data_set.Locate("n", 300));
  EXPECT_EQ(data_set.RecNo(), 31);
  EXPECT_FALSE(data_set.Locate("N", 301));
  EXPECT_EQ(data_set.FieldByName("N").AsInteger(), 300);  // the position kept
  // Lookup returns a value without moving, as the unchanged N in the last check shows.
  EXPECT_EQ(data_set.Lookup("N", 100, "N").AsInteger(), 100);
  EXPECT_TRUE(data_set.Lookup("N", 7, "N").IsUnassigned());
  EXPECT_EQ(data_set.FieldByName("N").AsInteger(), 300);
}

TEST_F(DataSetRingTest, FilteringAndControls) {
  data_set.SetOnFilterRecord([](TDataSet& sender, bool& accept) {
    accept = sender.FieldByName("N").AsInteger() % 30 == 0;
  });
  data_set.SetFiltered(true);
  data_set.First();
  std::vector<int> shown;
  for (; !data_set.Eof(); data_set.Next())
    shown.push_back(data_set.FieldByName("N").AsInteger());
  // Multiples of 30 up to 400 are 30 to 390, thirteen rows, which is 40 / 3 in integer division.
  EXPECT_EQ(shown.size(), size_t(kRows / 3));
  EXPECT_EQ(shown.front(), 30);
  const int changes = link.changes;
  data_set.DisableControls();
  data_set.First();
  data_set.Last();
  EXPECT_EQ(link.changes, changes);  // nothing told while disabled
  data_set.EnableControls();
  // Enabling sends one DataSetChanged for all the moves made while disabled.
  EXPECT_EQ(link.changes, changes + 1);
  data_set.Close();
  EXPECT_FALSE(link.Active());
  // One activation when SetUp opened the dataset, one at Close.
  EXPECT_EQ(link.activations, 2);  // on and off
}

TEST_F(DataSetRingTest, ABiggerWindowRefillsAroundTheCurrentRow) {
  // From row 1 this reaches row 31, N = 310.
  data_set.MoveBy(30);
  link.SetBufferCount(12);
  // The link's count passes to the dataset, which refills around the current row.
  EXPECT_EQ(data_set.BufferCount(), 12);
  const std::vector<int> rows = link.Rows();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[size_t(link.ActiveRecord())], 310);
  link.SetBufferCount(3);
  EXPECT_EQ(data_set.BufferCount(), 3);
  EXPECT_EQ(data_set.FieldByName("N").AsInteger(), 310);
}

}  // namespace
}  // namespace tessil
