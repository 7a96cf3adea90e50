// Filters over "deals": for a table of conditions, the records a filter
// shows are exactly those a record-by-record evaluation selects, in the
// physical and the index orders, and the analysis reports the level the
// condition deserves; the estimates of index spans are the exact counts.
#include <gtest/gtest.h>

#include <algorithm>

#include "consts/error_codes.h"
#include "tests/engine/cursors/filters/filter_test_support.h"

namespace tessil {
namespace {

using enum TFilterLevel;

struct TConditionCase {
  std::string text;
  TFilterLevel level;
  TFilterOptions options{};
};

const std::vector<TConditionCase>& ConditionCases() {
  static const std::vector<TConditionCase> cases = {
      // Every comparison operator on a unique, a descending and a String index.
      {"Id = 5", kOptimized},
      {"Id <> 5", kOptimized},
      {"Id > 17", kOptimized},
      {"Id >= 17", kOptimized},
      {"17 > Id", kOptimized},
      {"Id <= 3", kOptimized},
      {"Score > 10", kOptimized},
      {"Score < 0", kOptimized},
      {"Score <= 0", kOptimized},
      {"Score <> 3", kOptimized},
      {"Name > 'M'", kOptimized},
      {"Name < 'M'", kOptimized},
      {"Name = 'Smith'", kOptimized},
      {"Name <> 'Smith'", kOptimized},
      // NULL constants.
      {"Score = NULL", kOptimized},
      {"Score <> NULL", kOptimized},
      {"Score > NULL", kOptimized},
      {"Score >= NULL", kOptimized},
      {"Name = NULL", kOptimized},
      {"Name > NULL", kOptimized},
      {"Name <= NULL", kOptimized},
      // Case-insensitive and partial String comparisons.
      {"Name = 'smith'", kOptimized, {.case_insensitive = true}},
      {"Name = 'Sm*'", kOptimized},
      {"Name = 'sm*'", kOptimized, {.case_insensitive = true}},
      {"Name = 'Sm*'", kOptimized, {.no_partial_compare = true}},
      {"Name <> 'Sm*'", kPartial},
      {"UPPER(Name) = UPPER('smith')", kOptimized},
      {"LOWER(Name) = LOWER('SMITH')", kOptimized},
      {"UPPER(Name) < UPPER('s')", kOptimized},
      // The index orders upper-cased text, which lower-cased text need not
      // follow.
      {"LOWER(Name) < LOWER('S')", kUnoptimized},
      {"Name LIKE 'Sm%'", kOptimized},
      {"Name LIKE '%mi%'", kUnoptimized},
      // Lists and ranges.
      {"Id IN (1, 5, 99, 7)", kOptimized},
      {"Name IN ('Smith', 'Brown')", kOptimized},
      {"Score IN (1, 2, NULL)", kOptimized},
      {"Score NOT IN (1, 2, 3)", kOptimized},
      {"Score NOT IN (1, NULL)", kOptimized},
      {"Id BETWEEN 5 AND 10", kOptimized},
      {"Id BETWEEN 10 AND 5", kOptimized},
      {"Score BETWEEN -2 AND 4", kOptimized},
      {"Score BETWEEN NULL AND 4", kOptimized},
      {"Score NOT BETWEEN 2 AND 8", kOptimized},
      {"Score NOT BETWEEN 2 AND NULL", kOptimized},
      {"Name BETWEEN 'B' AND 'Sm'", kOptimized},
      // NOT, AND, OR and conditions no index answers.
      {"NOT (Id > 10)", kPartial},
      {"NOT (Name = 'Smith')", kPartial},
      {"Id > 5 AND Price > 50", kPartial},
      {"Price > 50 AND Id > 5", kPartial},
      {"Id < 5 OR Id > 15", kOptimized},
      {"Id < 5 OR Price > 50", kUnoptimized},
      // Reading the few records with the name beats walking the other two
      // indexes: those conditions are evaluated over them.
      {"Score > 2 AND Name = 'Smith' AND Id < 30", kPartial},
      {"(Id < 8 OR Name = 'Zed') AND NOT (Score = 3)", kPartial},
      {"Price > 50", kUnoptimized},
      // An Integer read as a condition is "= TRUE": no key order follows it.
      {"Score", kUnoptimized},
      {"NOT Score", kUnoptimized},
      {"Id = Score", kUnoptimized},
      // Constant conditions.
      {"TRUE", kOptimized},
      {"1 = 0", kOptimized},
      // Text search: words, several words, prefixes, stop words.
      {"TEXTSEARCH('apple' IN Notes)", kOptimized},
      {"TEXTSEARCH('apple cherry' IN Notes)", kOptimized},
      {"TEXTSEARCH('ban*' IN Notes)", kOptimized},
      {"TEXTSEARCH('the fig' IN Notes)", kOptimized},
      {"TEXTSEARCH('smith' IN Name)", kOptimized},
      // A text search has no estimate (the text index keeps no counts): it
      // counts as the cheaper side, and the other side is evaluated over it.
      {"TEXTSEARCH('grape' IN Notes) AND Id > 10", kPartial},
  };
  return cases;
}

class FilterConditionTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    std::set<int32_t> deleted;
    for (int32_t id = 3; id <= 60; id += 9)
      deleted.insert(id);
    Fill(GenerateDeals(60, 5), deleted);
  }
};

TEST_F(FilterConditionTest, ShowsWhatRecordByRecordEvaluationSelects) {
  for (const TConditionCase& condition : ConditionCases()) {
    SCOPED_TRACE(condition.text);
    std::vector<int32_t> expected = OracleIds(condition.text, condition.options);
    TFilter* filter = cursor_->AddFilter(condition.text, condition.options);
    EXPECT_EQ(filter->Level(), condition.level);
    cursor_->ActivateFilter(filter);

    cursor_->SwitchIndexNumber(kNaturalOrder);
    EXPECT_EQ(ShownIds(*cursor_), expected);
    EXPECT_EQ(cursor_->GetRecordCount(), int32_t(expected.size()));
    // Index order walks the tree, or with every threshold the key list.
    for (const uint8_t threshold : {0, 100}) {
      TThresholdSetting setting(threshold);
      for (const uint8_t index : {kDealsById, kDealsByName, kDealsByScoreDesc}) {
        cursor_->SwitchIndexNumber(index);
        std::vector<int32_t> shown = ShownIds(*cursor_);
        std::sort(shown.begin(), shown.end());
        std::vector<int32_t> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(shown, sorted) << "index " << int(index) << " threshold " << int(threshold);
      }
    }
    cursor_->DropFilter(filter);
  }
}

TEST_F(FilterConditionTest, CountsAndPlacesBeforeTheFirstMoveAreExact) {
  // A count taken before any move may come from the subtree counts alone,
  // the bitmaps being built by the first move that needs them.
  std::vector<uint8_t> record(cursor_->RecordSize());
  for (const TConditionCase& condition : ConditionCases()) {
    SCOPED_TRACE(condition.text);
    const std::vector<int32_t> expected = OracleIds(condition.text, condition.options);
    cursor_->SwitchIndexNumber(kNaturalOrder);
    cursor_->MoveToBeginning();
    TFilter* filter = cursor_->AddFilter(condition.text, condition.options);
    cursor_->ActivateFilter(filter);
    EXPECT_EQ(cursor_->GetRecordCount(), int32_t(expected.size()));
    // The n-th visible record, and the last one from the end.
    const int32_t middle = int32_t(expected.size() / 2) + 1;
    EXPECT_EQ(cursor_->GotoSequenceNumber(middle), !expected.empty());
    if (!expected.empty()) {
      ASSERT_EQ(cursor_->GetCurrentRecord(record.data()), 0);
      EXPECT_EQ(DealId(record.data()), expected[size_t(middle) - 1]);
      EXPECT_EQ(cursor_->GetSequenceNumber(), middle);
    }
    cursor_->DeactivateFilter(filter);
    cursor_->MoveToEnd();
    cursor_->ActivateFilter(filter);
    if (expected.empty()) {
      EXPECT_NE(cursor_->GetPriorRecord(record.data()), 0);
    } else {
      ASSERT_EQ(cursor_->GetPriorRecord(record.data()), 0);
      EXPECT_EQ(DealId(record.data()), expected.back());
    }
    // In index order, from before the first entry.
    cursor_->DeactivateFilter(filter);
    cursor_->SwitchIndexNumber(kDealsByName);
    cursor_->MoveToBeginning();
    cursor_->ActivateFilter(filter);
    EXPECT_EQ(cursor_->GetRecordCount(), int32_t(expected.size()));
    std::vector<int32_t> shown;
    while (cursor_->GetNextRecord(record.data()) == 0)
      shown.push_back(DealId(record.data()));
    std::sort(shown.begin(), shown.end());
    std::vector<int32_t> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown, sorted);
    cursor_->DropFilter(filter);
  }
}

TEST_F(FilterConditionTest, EstimatesOfIndexSpansAreExactCounts) {
  const char* spans[] = {"Id = 5",       "Id > 17",         "Score < 0",
                         "Score >= 10",  "Name = 'Smith'",  "Name < 'M'",
                         "Score = NULL", "Id IN (1, 5, 7)", "Id BETWEEN 5 AND 10",
                         "Score <> 3",   "Name = 'Sm*'"};
  for (const char* text : spans) {
    SCOPED_TRACE(text);
    TFilter* filter = cursor_->AddFilter(text);
    EXPECT_EQ(filter->Estimate(*filter->Condition()).count, OracleIds(text).size());
    cursor_->DropFilter(filter);
  }
}

TEST_F(FilterConditionTest, AnAndChainPutsTheIndexedConditionFirst) {
  TFilter* filter = cursor_->AddFilter("Price > 50 AND Id = 7");
  EXPECT_TRUE(filter->Reordered());
  EXPECT_EQ(filter->Condition()->left->left->column_name, "Id");
  // The evaluated side runs only over what the index side let through.
  const TNodeEstimate& evaluated = filter->Estimate(*filter->Condition()->right);
  EXPECT_EQ(evaluated.level, kUnoptimized);
  EXPECT_LE(evaluated.count, 1u);
}

}  // namespace
}  // namespace tessil
