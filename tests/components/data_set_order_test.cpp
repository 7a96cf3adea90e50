#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "tests/components/component_test_support.h"

namespace tessil {
namespace {

constexpr int kRows = 200;

// Record counts and sequencing as the cursor's order and visible set make
// them, physical order, and the provider interface.
class DataSetOrderTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateItems(SampleItems(kRows));
  }

  // The ids shown from the last record back to the first.
  static std::vector<int32_t> IdsBackward(TDataSet& data_set) {
    std::vector<int32_t> ids;
    for (data_set.Last(); !data_set.Bof(); data_set.Prior())
      ids.push_back(data_set.FieldByName("Id").AsInteger());
    return ids;
  }

  static int CountOf(const std::function<bool(const TItem&)>& keep) {
    const std::vector<TItem> items = SampleItems(kRows);
    return static_cast<int>(std::count_if(items.begin(), items.end(), keep));
  }
};

TEST_F(DataSetOrderTest, RecordCountsFollowTheCursorsVisibleSet) {
  struct Case {
    const char* name;
    std::function<void(TTableDataSet&)> prepare;  // before Open
    int count_without_filter_counts, count_with_filter_counts;
    bool sequenced_without_filter_counts, sequenced_with_filter_counts;
  };
  const int active = CountOf([](const TItem& i) { return i.active; });
  const int low_scores = CountOf([](const TItem& i) { return i.score <= 20; });
  const Case cases[] = {
      {"primary index", [](TTableDataSet&) {}, kRows, kRows, true, true},
      // A live query result arrives with its WHERE condition on the cursor.
      {"filter the cursor came with", [](TTableDataSet& d) { d.CursorFilter = "Active = TRUE"; },
       kRows, active, true, false},
      {"the dataset's own filter",
       [](TTableDataSet& d) {
         d.SetFilterText("Active = TRUE");
         d.SetFiltered(true);
       },
       kRows, active, true, false},
      // Physical order numbers no records: never sequenced.
      {"physical order", [](TTableDataSet& d) { d.NaturalOrder = true; }, kRows, kRows, false,
       false},
      {"physical order, filtered",
       [](TTableDataSet& d) {
         d.NaturalOrder = true;
         d.CursorFilter = "Active = TRUE";
       },
       kRows, active, true, false},
      // A range alone is counted by the index, whatever the setting.
      {"range", [](TTableDataSet& d) { d.IndexName = "ByScore"; }, low_scores, low_scores, true,
       true},
  };
  TTESSILEngine& engine = TTESSILEngine::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTableDataSet& data_set = *ItemsDataSet(false);
    c.prepare(data_set);
    data_set.Open();
    if (data_set.IndexName == "ByScore") data_set.SetRange({0}, {20});
    engine.SetFilterRecordCounts(false);
    EXPECT_EQ(data_set.RecordCount(), c.count_without_filter_counts);
    EXPECT_EQ(data_set.IsSequenced(), c.sequenced_without_filter_counts);
    engine.SetFilterRecordCounts(true);
    EXPECT_EQ(data_set.RecordCount(), c.count_with_filter_counts);
    EXPECT_EQ(data_set.IsSequenced(), c.sequenced_with_filter_counts);
    data_set.Close();
  }
}

TEST_F(DataSetOrderTest, PhysicalOrderShowsLiveRecordsOnly) {
  TTableDataSet& by_id = *ItemsDataSet();
  std::vector<int32_t> live;
  for (int32_t id = 1; id <= kRows; ++id) {
    // The first, the last, a run and scattered ones leave deleted slots.
    const bool gone = id == 1 || id == kRows || (id >= 50 && id < 60) || id % 23 == 0;
    if (!gone) {
      live.push_back(id);
      continue;
    }
    ASSERT_TRUE(by_id.Locate("Id", id));
    by_id.Delete();
  }
  TTableDataSet& physical = *ItemsDataSet(false);
  physical.NaturalOrder = true;
  physical.Open();
  // The records went in by Id, so physical order is Id order.
  EXPECT_EQ(Ids(physical), live);
  std::vector<int32_t> backward(live.rbegin(), live.rend());
  EXPECT_EQ(IdsBackward(physical), backward);
  EXPECT_EQ(physical.RecordCount(), static_cast<int>(live.size()));
  // Moves by bookmark and by search land on live records.
  ASSERT_TRUE(physical.Locate("Id", 60));
  const TBookmark bookmark = physical.GetBookmark();
  physical.First();
  EXPECT_EQ(physical.FieldByName("Id").AsInteger(), 2);
  physical.GotoBookmark(bookmark);
  EXPECT_EQ(physical.FieldByName("Id").AsInteger(), 60);
  physical.MoveBy(-1);  // over the run of deleted ones
  EXPECT_EQ(physical.FieldByName("Id").AsInteger(), 49);
}

TEST_F(DataSetOrderTest, ProviderAnswersAndReset) {
  TTableDataSet& data_set = *ItemsDataSet();
  EXPECT_TRUE(data_set.PSIsSQLSupported());
  EXPECT_FALSE(data_set.PSIsSQLBased());
  EXPECT_EQ(data_set.PSGetQuoteChar(), "\"");

  // Without strict change detection the cursor looks again only when told.
  session->SetStrictChangeDetection(false);
  TTableDataSet& elsewhere = OtherUser();
  ASSERT_EQ(data_set.RecordCount(), kRows);
  AppendItem(elsewhere, {.id = 1000, .name = "late"});
  EXPECT_EQ(data_set.RecordCount(), kRows);
  data_set.PSReset();
  EXPECT_EQ(data_set.RecordCount(), kRows + 1);
  data_set.Last();
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), 1000);
}

TEST_F(DataSetOrderTest, UpdateErrorsCarryTheEngineCode) {
  TTableDataSet& data_set = *ItemsDataSet();
  std::exception_ptr key_violation;
  try {
    AppendItem(data_set, {.id = 5, .name = "twice"});
  } catch (const ETESSILEngineError&) {
    key_violation = std::current_exception();
  }
  ASSERT_NE(key_violation, nullptr);
  data_set.Cancel();
  const EUpdateError first = data_set.PSGetUpdateException(key_violation, nullptr);
  EXPECT_EQ(first.ErrorCode(), TESSIL_KEYVIOL);
  EXPECT_EQ(first.PreviousError(), 0);
  EXPECT_NE(first.Message().find("9729"), std::string::npos) << first.Message();
  EXPECT_THROW(std::rethrow_exception(first.OriginalException()), ETESSILEngineError);

  // Another kind of failure has no engine code; the previous one goes along.
  const EUpdateError second = data_set.PSGetUpdateException(
      std::make_exception_ptr(std::runtime_error("handler failed")), &first);
  EXPECT_EQ(second.ErrorCode(), 0);
  EXPECT_EQ(second.PreviousError(), TESSIL_KEYVIOL);
  EXPECT_EQ(second.Message(), "handler failed");
  EXPECT_THROW(std::rethrow_exception(second.OriginalException()), std::runtime_error);
}

}  // namespace
}  // namespace tessil
