/*
 * Checks filters, ranges, key searches, Locate, Lookup and bookmarks of a table dataset against an
 * in-memory model. SetUp creates the items table from the sample rows and keeps the same rows in
 * `items`. ModelIds turns a predicate into the Ids the dataset should show, and each test compares
 * Ids of the dataset with it. Where the dataset walks a secondary index, the shown Ids are sorted
 * before the comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/names.h"
#include "tests/components/component_test_support.h"

namespace tessil {
namespace {

constexpr int kRows = 300;

// Filters, ranges, Locate and Lookup checked against the model of the rows.
class DataSetSearchTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    // Kept for expectations below: items[n] is the row with Id n + 1, as the Lookup and FindKey
    // checks rely on.
    items = SampleItems(kRows);
    CreateItems(items);
  }

  // The ids of the model's rows that pass `keep`, in Id order.
  std::vector<int32_t> ModelIds(const std::function<bool(const TItem&)>& keep) const {
    std::vector<int32_t> ids;
    for (const TItem& item : items) {
      if (keep(item)) ids.push_back(item.id);
    }
    return ids;
  }

  std::vector<TItem> items;
};

TEST_F(DataSetSearchTest, FiltersAgainstTheModel) {
  TTableDataSet& data_set = *ItemsDataSet();
  data_set.SetFilterText("Score > 50 AND Active = TRUE");
  EXPECT_EQ(Ids(data_set).size(), static_cast<size_t>(kRows));  // not filtered yet
  data_set.SetFiltered(true);
  EXPECT_EQ(Ids(data_set), ModelIds([](const TItem& i) { return i.score > 50 && i.active; }));
  // A changed text replaces the filter at once.
  data_set.SetFilterText("Name = 'ITEM3'");
  // Name comparison is case-sensitive by default, so the upper-case text matches no row.
  EXPECT_TRUE(Ids(data_set).empty());
  data_set.SetFilterOptions({.case_insensitive = true});
  // With case_insensitive set, the upper-case text matches the lower-case model name.
  EXPECT_EQ(Ids(data_set), ModelIds([](const TItem& i) { return i.name == "item3"; }));
  // The event filter works beside the text.
  data_set.SetOnFilterRecord([](TDataSet& sender, bool& accept) {
    accept = sender.FieldByName("Id").AsInteger() % 2 == 0;
  });
  // A record must pass both the text and the event to be shown.
  EXPECT_EQ(Ids(data_set),
            ModelIds([](const TItem& i) { return i.name == "item3" && i.id % 2 == 0; }));
  data_set.SetFiltered(false);
  // Turning Filtered off shows every row again even though the text and the event are still set.
  EXPECT_EQ(Ids(data_set).size(), static_cast<size_t>(kRows));
  // FindFirst and FindNext search with the filters while not filtered.
  data_set.SetFilterText("Score = 0");
  // FindFirst applies the current text and the still-set even-Id event, so it lands on the first
  // even Id with score 0.
  ASSERT_TRUE(data_set.FindFirst());
  const std::vector<int32_t> zeros =
      ModelIds([](const TItem& i) { return i.score == 0 && i.id % 2 == 0; });
  ASSERT_FALSE(zeros.empty());
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), zeros[0]);
  data_set.SetOnFilterRecord({});
}

TEST_F(DataSetSearchTest, RecordCountsOfAFilteredDataset) {
  TTESSILEngine& engine = TTESSILEngine::Instance();
  TTableDataSet& data_set = *ItemsDataSet();
  data_set.SetFilterText("Active = TRUE");
  data_set.SetFiltered(true);
  const auto visible = static_cast<int>(ModelIds([](const TItem& i) { return i.active; }).size());
  engine.SetFilterRecordCounts(false);
  // With filter record counts off, the count ignores the filter and record numbers stay usable.
  EXPECT_EQ(data_set.RecordCount(), kRows);
  EXPECT_TRUE(data_set.IsSequenced());
  engine.SetFilterRecordCounts(true);
  // With filter record counts on, the count is the visible rows and the dataset reports itself
  // unsequenced.
  EXPECT_EQ(data_set.RecordCount(), visible);
  EXPECT_FALSE(data_set.IsSequenced());
}

TEST_F(DataSetSearchTest, RangesAgainstTheModel) {
  // ByScore keys are Score and then Id, as the two-value ranges and FindKey below use.
  TTableDataSet& data_set = *ItemsDataSet(true, "ByScore");
  struct Case {
    std::vector<TVariant> start, end;
    std::function<bool(const TItem&)> keep;
  };
  const Case cases[] = {
      {{10}, {20}, [](const TItem& i) { return i.score >= 10 && i.score <= 20; }},
      {{50}, {50}, [](const TItem& i) { return i.score == 50; }},
      {{90}, {}, [](const TItem& i) { return i.score >= 90; }},
      {{}, {5}, [](const TItem& i) { return i.score <= 5; }},
      {{30, 100},
       {30, 250},
       [](const TItem& i) { return i.score == 30 && i.id >= 100 && i.id <= 250; }},
      {{70}, {60}, [](const TItem&) { return false; }},
  };
  for (const Case& c : cases) {
    // An empty start or end leaves that side open; a start above the end, as in the last case,
    // yields nothing.
    data_set.SetRange(c.start, c.end);
    std::vector<int32_t> expected = ModelIds(c.keep);
    std::vector<int32_t> shown = Ids(data_set);
    std::sort(shown.begin(), shown.end());  // the index orders by score first
    EXPECT_EQ(shown, expected);
    // RecordCount counts only the records inside the range.
    EXPECT_EQ(data_set.RecordCount(), static_cast<int>(expected.size()));
  }
  data_set.CancelRange();
  EXPECT_EQ(data_set.RecordCount(), kRows);
  // A key search on the index.
  EXPECT_TRUE(data_set.FindKey({items[41].score, items[41].id}));
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), items[41].id);
  // A one-value key searches on Score alone.
  EXPECT_FALSE(data_set.FindKey({101}));
}

TEST_F(DataSetSearchTest, LocateAndLookupAgainstTheModel) {
  TTableDataSet& data_set = *ItemsDataSet();
  struct Case {
    const char* fields;
    TVariant values;
    TLocateOptions options;
    std::function<bool(const TItem&)> match;
  };
  const Case cases[] = {
      {"Id", 150, {}, [](const TItem& i) { return i.id == 150; }},
      {"Name", "item5", {}, [](const TItem& i) { return i.name == "item5"; }},
      {"Name", "ITEM5", {}, [](const TItem&) { return false; }},
      {"Name",
       "ITEM5",
       {.case_insensitive = true},
       [](const TItem& i) { return i.name == "item5"; }},
      {"Name",
       "item1",
       {.partial_key = true},
       [](const TItem& i) { return i.name.starts_with("item1"); }},
      {"Name;Score",
       std::vector<TVariant>{"item4", items[20].score},
       {},
       [this](const TItem& i) { return i.name == "item4" && i.score == items[20].score; }},
      {"Score", 1000, {}, [](const TItem&) { return false; }},
  };
  for (const Case& c : cases) {
    // Each case starts on Id 1, so a failed Locate can be seen to leave the cursor there.
    ASSERT_TRUE(data_set.Locate("Id", 1));
    const std::vector<int32_t> expected = ModelIds(c.match);
    const bool found = data_set.Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, !expected.empty()) << c.fields;
    EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), found ? expected[0] : 1) << c.fields;
  }
  ASSERT_TRUE(data_set.Locate("Id", 10));
  const TVariant score = data_set.Lookup("Id", 77, "Score");
  EXPECT_EQ(score.AsInteger(), items[76].score);
  // Lookup returns the result field's value without moving the cursor.
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), 10);  // Lookup does not move
  const TVariant both = data_set.Lookup("Id", 78, "Name;Price");
  // Two result fields come back as an array in the order they were named.
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both.Elements()[0].AsString(), items[77].name);
  EXPECT_EQ(both.Elements()[1].AsFloat(), items[77].price);
  // When no record matches, Lookup returns an unassigned value rather than raising.
  EXPECT_TRUE(data_set.Lookup("Id", 5000, "Score").IsUnassigned());
}

TEST_F(DataSetSearchTest, LocateErrors) {
  TTableDataSet& data_set = *ItemsDataSet();
  // Returns the error text, or "no error" when Locate raises nothing.
  auto error = [&](std::string_view fields) {
    try {
      data_set.Locate(fields, 1);
    } catch (const EDatabaseError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(error(""), "No fields specified for locate");
  EXPECT_EQ(error("Notes"), "Blob field 'Notes' not allowed in locate or lookup");
  EXPECT_EQ(error("Id;Nothing"), "Field 'Nothing' not found");
  std::string many = "Id";
  // This builds 129 field names in all, which exceeds the field limit of Locate.
  for (int i = 0; i < 128; ++i)
    many += ";Id";
  EXPECT_EQ(error(many), "Too many fields for locate");
}

TEST_F(DataSetSearchTest, BookmarksSurviveOtherUsersInserts) {
  TTableDataSet& mine = *ItemsDataSet();
  mine.SetIndexName("ByName");  // positions are now keys of that index
  ASSERT_TRUE(mine.Locate("Id", 120));
  const TBookmark mark = mine.GetBookmark();
  ASSERT_FALSE(mark.empty());
  ASSERT_TRUE(mine.Locate("Id", 3));
  const TBookmark earlier = mine.GetBookmark();
  // Another session inserts records before and after the marked one.
  TTableDataSet& other = *ItemsDataSet(false, "ByName");
  // A second session named Other works on the same folder independently of mine.
  auto* other_session = new TTESSILSession();
  other_session->SetSessionName("Other");
  other.SetSessionName("Other");
  other.SetDatabaseName(folder.Path());  // a temporary database on the folder
  other.Open();
  for (int id = 1000; id < 1040; ++id)
    AppendItem(other, {.id = id, .name = id % 2 == 0 ? "a" : "zzz", .score = 0});
  // Refresh takes in the other session's inserts; the bookmark still finds Id 120 despite the
  // shifted positions.
  mine.Refresh();
  EXPECT_TRUE(mine.BookmarkValid(mark));
  mine.GotoBookmark(mark);
  EXPECT_EQ(mine.FieldByName("Id").AsInteger(), 120);
  // Bookmarks compare in ByName order: Id 3 is items[2] and Id 120 is items[119].
  EXPECT_EQ(mine.CompareBookmarks(earlier, mark), items[2].name < items[119].name ? -1 : 1);
  EXPECT_EQ(mine.CompareBookmarks({}, {}), 0);
  // Two empty bookmarks compare equal, and a set bookmark compares below an empty one.
  EXPECT_EQ(mine.CompareBookmarks(mark, {}), -1);
  // A deleted record's bookmark is no longer valid.
  ASSERT_TRUE(other.Locate("Id", 120));
  other.Delete();
  mine.Refresh();
  // Once the record is deleted and Refresh has run, the bookmark no longer validates.
  EXPECT_FALSE(mine.BookmarkValid(mark));
}

}  // namespace
}  // namespace tessil
