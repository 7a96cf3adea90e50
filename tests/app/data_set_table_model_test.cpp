#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>
#include <QVector>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data_set_table_model.h"
#include "framework/data_source.h"
#include "tests/app/qt_application.h"
#include "tests/components/component_test_support.h"

// The system's font library keeps a few allocations to the end of the
// program; they are not ours to free. (For every test of this binary.)
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace tessil {
namespace {

constexpr int kRows = 1000;

class DataSetTableModelTest : public ComponentTest {
 protected:
  void SetUp() override {
    Application();
    ComponentTest::SetUp();
    CreateItems(SampleItems(kRows));
    source.SetDataSet(ItemsDataSet());
  }
  void TearDown() override {
    source.SetDataSet(nullptr);
    ComponentTest::TearDown();
  }

  static QString Text(const TDataSetTableModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
  }

  TDataSource source;
};

TEST_F(DataSetTableModelTest, RowsColumnsAndHeaders) {
  TDataSetTableModel model(source);
  EXPECT_EQ(model.rowCount(), kRows);
  EXPECT_EQ(model.columnCount(), 7);
  const char* headers[] = {"Id", "Name", "Score", "Price", "Active", "Born", "Notes"};
  for (int column = 0; column < 7; ++column)
    EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
  EXPECT_EQ(model.headerData(4, Qt::Vertical).toInt(), 5);
  source.DataSet()->FieldByName("Score").SetDisplayLabel("Points");
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Points");
  source.DataSet()->FieldByName("Price").SetVisible(false);
  EXPECT_EQ(model.columnCount(), 6);
  EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "Active");
}

TEST_F(DataSetTableModelTest, DataOfRowsAnywhereInTheTable) {
  TDataSetTableModel model(source);
  const std::vector<TItem> items = SampleItems(kRows);
  // Out of order, far apart and near each other: each fetch moves the window.
  for (int row : {0, 999, 500, 501, 63, 64, 998, 1, 250}) {
    EXPECT_EQ(Text(model, row, 0), QString::number(items[row].id)) << row;
    EXPECT_EQ(Text(model, row, 1), QString::fromStdString(items[row].name)) << row;
    EXPECT_EQ(Text(model, row, 2), QString::number(items[row].score)) << row;
    EXPECT_EQ(Text(model, row, 4), items[row].active ? "True" : "False") << row;
  }
  EXPECT_FALSE(model.data(model.index(kRows, 0)).isValid());
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());
}

TEST_F(DataSetTableModelTest, RowsComeInWindowsNotCopies) {
  TDataSetTableModel model(source);
  TDataSet& data_set = *source.DataSet();
  int moves = 0;
  data_set.AfterScroll = [&moves](TDataSet&) { ++moves; };
  // A view scrolling up from the end, a row at a time.
  for (int row = kRows - 1; row >= kRows - 200; --row)
    ASSERT_EQ(Text(model, row, 0), QString::number(row + 1));
  EXPECT_LE(data_set.BufferedRecordCount(), TDataSetTableModel::kWindowRows);
  // Each move brings half a window of rows not seen yet.
  EXPECT_LE(moves, 200 / (TDataSetTableModel::kWindowRows / 2) + 1);
  data_set.AfterScroll = nullptr;
}

TEST_F(DataSetTableModelTest, FollowsTheDataset) {
  TDataSetTableModel model(source);
  TDataSet& data_set = *source.DataSet();
  AppendItem(data_set, {.id = 5000, .name = "late", .score = 1});
  EXPECT_EQ(model.rowCount(), kRows + 1);
  EXPECT_EQ(Text(model, kRows, 1), "late");
  data_set.Close();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 0);
  data_set.Open();
  EXPECT_EQ(model.rowCount(), kRows + 1);
}

TEST_F(DataSetTableModelTest, AFailingTextLeavesTheCurrentRecordAlone) {
  TDataSetTableModel model(source);
  TDataSet& data_set = *source.DataSet();
  TField& name = data_set.FieldByName("Name");
  name.OnGetText = [](TField& sender, std::string&, bool) {
    if (sender.DataSet()->RecNo() == 3) throw std::runtime_error("no text");
  };
  EXPECT_THROW(model.data(model.index(2, 1)), std::runtime_error);
  name.OnGetText = nullptr;
  // The record edited is still the one the dataset was on.
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), 1);
  data_set.Edit();
  data_set.FieldByName("Score").SetAsInteger(555);
  data_set.Post();
  EXPECT_EQ(Text(model, 0, 2), "555");
  EXPECT_EQ(Text(model, 2, 2), QString::number(SampleItems(3)[2].score));
}

TEST_F(DataSetTableModelTest, ATableViewShowsTheRows) {
  TDataSetTableModel model(source);
  QTableView view;
  view.setModel(&model);
  view.resize(600, 400);
  view.show();
  QApplication::processEvents();
  EXPECT_EQ(view.model()->rowCount(), kRows);
  view.scrollToBottom();
  QApplication::processEvents();
  const int last_visible = view.rowAt(view.viewport()->height() - 2);
  EXPECT_EQ(last_visible, kRows - 1);
  EXPECT_EQ(view.model()->data(view.model()->index(last_visible, 0)).toInt(), kRows);
}

// Datasets that number no records: physical order (with the slots of
// deleted records among the live ones) and a cursor counting through its
// filter. The rows are found by walking, each place visited once known.
TEST_F(DataSetTableModelTest, DatasetsWithoutRecordNumbers) {
  TDataSet& by_id = *source.DataSet();
  for (int32_t id : {1, 2, 100, 101, 102, 500, 999, 1000}) {
    ASSERT_TRUE(by_id.Locate("Id", id));
    by_id.Delete();
  }
  struct Case {
    const char* name;
    bool natural_order;
    const char* cursor_filter;
  };
  const Case cases[] = {{"physical order", true, ""},
                        {"filtered", false, "Score < 50"},
                        {"physical order, filtered", true, "Score < 50"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTableDataSet& data_set = *ItemsDataSet(false);
    data_set.NaturalOrder = c.natural_order;
    data_set.CursorFilter = c.cursor_filter;
    data_set.Open();
    ASSERT_FALSE(data_set.IsSequenced());
    std::vector<int32_t> ids = Ids(data_set);  // in Id order either way
    data_set.First();
    TDataSource unsequenced;
    unsequenced.SetDataSet(&data_set);
    TDataSetTableModel model(unsequenced);
    ASSERT_EQ(model.rowCount(), static_cast<int>(ids.size()));
    const int last = model.rowCount() - 1;
    for (int row : {0, last, last / 2, last / 2 + 1, 63, 64, last - 1, 1, 250, last / 2 - 40}) {
      ASSERT_EQ(Text(model, row, 0), QString::number(ids[row])) << row;
    }
    EXPECT_FALSE(model.data(model.index(last + 1, 0)).isValid());
    // A view scrolling down a row at a time: half a window per move.
    int moves = 0;
    data_set.AfterScroll = [&moves](TDataSet&) { ++moves; };
    for (int row = 100; row < 300; ++row)
      ASSERT_EQ(Text(model, row, 0), QString::number(ids[row])) << row;
    EXPECT_LE(moves, 4 * (200 / (TDataSetTableModel::kWindowRows / 2) + 2));
    data_set.AfterScroll = nullptr;
    // A change of the dataset's record goes to its row.
    ASSERT_EQ(Text(model, 10, 0), QString::number(ids[10]));
    data_set.MoveBy(3);
    const auto active_row = static_cast<int>(
        std::find(ids.begin(), ids.end(), data_set.FieldByName("Id").AsInteger()) - ids.begin());
    QVector<int> changed_rows;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&changed_rows](const QModelIndex& top, const QModelIndex&) {
                       changed_rows.push_back(top.row());
                     });
    data_set.Edit();
    data_set.FieldByName("Name").SetAsString("changed");
    ASSERT_FALSE(changed_rows.isEmpty());
    EXPECT_EQ(changed_rows.count(active_row), changed_rows.size()) << active_row;
    EXPECT_GT(active_row, 0);
    data_set.Cancel();
    unsequenced.SetDataSet(nullptr);
    data_set.Close();
  }
}

}  // namespace
}  // namespace tessil
