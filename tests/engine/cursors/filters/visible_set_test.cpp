// The visible set of a filtered cursor: navigation, counts and sequence
// numbers go by it; it follows this cursor's edits at once and other
// users' at the next move; several filters, evaluated-last and callback
// filters combine; the filter list's limits and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "consts/error_codes.h"
#include "tests/engine/cursors/filters/filter_test_support.h"

namespace tessil {
namespace {

// Each test starts from 40 generated deals of which ids 4, 12 and 13 are absent, so an unfiltered
// count is 37 and "Id < 5" shows only 1, 2 and 3.
class VisibleSetTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    Fill(GenerateDeals(40, 9), {4, 12, 13});
  }

  // Goes to the record with `id` by the primary index and reads it.
  std::vector<uint8_t> Find(int32_t id) {
    // Only the Id field of the buffer is set; FindKey then fills the same buffer with the whole
    // record when it finds one.
    std::vector<uint8_t> record(cursor_->RecordSize());
    SetIntegerField(cursor_->Field(1), record.data(), id);
    // Find leaves the cursor on the primary index, so a caller that wants another order has to
    // switch back afterwards, as the edit test does before listing by name.
    cursor_->SwitchIndexNumber(kDealsById);
    // EXPECT_TRUE rather than ASSERT_TRUE, since an assertion cannot return from a function that
    // returns a value; a missed id marks the test failed and the buffer comes back holding only
    // the key.
    EXPECT_TRUE(cursor_->FindKey({.record = record.data()}, record.data()));
    return record;
  }
};

TEST_F(VisibleSetTest, NavigationCountsAndSequenceNumbersGoByTheVisibleSet) {
  // OracleIds gives the matching ids in ascending order; with id 4 absent that is 1, 2, 3, 5 and
  // then 31 to 40, fourteen ids.
  const std::vector<int32_t> expected = OracleIds("Id > 30 OR Id < 6");  // 1 2 3 5 31 ... 40
  cursor_->ActivateFilter(cursor_->AddFilter("Id > 30 OR Id < 6"));
  cursor_->SwitchIndexNumber(kNaturalOrder);
  EXPECT_EQ(ShownIds(*cursor_), expected);
  // The record count is that of the visible set, not of the table.
  EXPECT_EQ(cursor_->GetRecordCount(), int32_t(expected.size()));

  // Backward, and by several records at a time.
  std::vector<uint8_t> record(cursor_->RecordSize());
  cursor_->MoveToEnd();
  // From the end, one step back reaches the last visible record; 0 means a record was read.
  ASSERT_EQ(cursor_->GetPriorRecord(record.data()), 0);
  EXPECT_EQ(DealId(record.data()), expected.back());
  cursor_->MoveToBeginning();
  // Moving five from the beginning lands on the fifth visible record, expected[4] = 31, and its
  // sequence number is 5, so sequence numbers start at 1.
  cursor_->MoveBy(5);
  ASSERT_EQ(cursor_->GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(DealId(record.data()), expected[4]);
  EXPECT_EQ(cursor_->GetSequenceNumber(), 5);

  // The n-th visible record, straight from the bitmap.
  ASSERT_TRUE(cursor_->GotoSequenceNumber(7));
  ASSERT_EQ(cursor_->GetCurrentRecord(record.data()), 0);
  EXPECT_EQ(DealId(record.data()), expected[6]);
  // There are 14 visible records, so sequence number 15 is refused.
  EXPECT_FALSE(cursor_->GotoSequenceNumber(int32_t(expected.size()) + 1));

  // In index order the invisible entries are passed over, in the tree or
  // (when every threshold allows it) by the key list.
  for (const uint8_t threshold : {0, 100}) {
    SCOPED_TRACE(int(threshold));
    // The setting holds for one pass of the loop; both thresholds must give the same order and the
    // same backward walk.
    TThresholdSetting setting(threshold);
    // Switching away first makes the switch to kDealsById take place while this threshold is in
    // force.
    cursor_->SwitchIndexNumber(kNaturalOrder);
    cursor_->SwitchIndexNumber(kDealsById);
    EXPECT_EQ(ShownIds(*cursor_), expected);
    cursor_->MoveToEnd();
    // From the end, three steps back reach expected[11], id 38; the walk back then yields 37 down
    // to 1, skipping 40, 39 and 38.
    cursor_->MoveBy(-3);
    ASSERT_EQ(cursor_->GetCurrentRecord(record.data()), 0);
    EXPECT_EQ(DealId(record.data()), expected[expected.size() - 3]);
    std::vector<int32_t> backward;
    while (cursor_->GetPriorRecord(record.data()) == 0)
      backward.push_back(DealId(record.data()));
    EXPECT_EQ(backward, std::vector<int32_t>(expected.rbegin() + 3, expected.rend()));
  }
}

TEST_F(VisibleSetTest, ConstantFiltersShowAllOrNothing) {
  TFilter* all = cursor_->AddFilter("TRUE");
  cursor_->ActivateFilter(all);
  EXPECT_EQ(cursor_->GetRecordCount(), 37);
  // The TRUE filter is dropped before FALSE is added, so only FALSE is active in the next checks.
  cursor_->DropFilter(all);
  cursor_->ActivateFilter(cursor_->AddFilter("FALSE"));
  EXPECT_EQ(cursor_->GetRecordCount(), 0);
  std::vector<uint8_t> record(cursor_->RecordSize());
  // With nothing visible, the first move already reports TESSIL_EOF.
  EXPECT_EQ(cursor_->GetNextRecord(record.data()), TESSIL_EOF);
  // Without an argument, DeactivateFilter turns off the FALSE filter here, and all 37 come back.
  cursor_->DeactivateFilter();
  EXPECT_EQ(cursor_->GetRecordCount(), 37);
}

TEST_F(VisibleSetTest, FiltersCombineWithTheRangeAndEachOther) {
  // With the range on ids 10 to 30 and the filter Id > 20, the visible ids are 21 to 30.
  std::vector<int32_t> ids = OracleIds("Id > 20 AND Id <= 30");
  const std::vector<int32_t> even_above = OracleIds("Id > 20 AND MOD(Id, 2) = 0");
  std::vector<uint8_t> low(cursor_->RecordSize()), high(cursor_->RecordSize());
  SetIntegerField(cursor_->Field(1), low.data(), 10);
  SetIntegerField(cursor_->Field(1), high.data(), 30);
  cursor_->SetRange({.record = low.data()}, {.record = high.data()});
  cursor_->ActivateFilter(cursor_->AddFilter("Id > 20"));
  EXPECT_EQ(ShownIds(*cursor_), ids);
  // A callback evaluated last sees only what the others let through.
  std::vector<uint32_t> asked;
  TFilter* even = cursor_->AddFilter(
      [&](const uint8_t* record, uint32_t, uint32_t number) {
        // Only the count of calls is checked; the third argument is recorded just to make one
        // entry per call.
        asked.push_back(number);
        return DealId(record) % 2 == 0;
      },
      {.evaluate_last = true});
  cursor_->ActivateFilter(even);
  // One call per record that the range and Id > 20 let through, ten in all, so the evaluated-last
  // callback never sees the others.
  EXPECT_EQ(asked.size(), ids.size());
  // Of 21 to 30 the even ids 22, 24, 26, 28 and 30 remain.
  std::erase_if(ids, [](int32_t id) { return id % 2 != 0; });
  EXPECT_EQ(ShownIds(*cursor_), ids);
  // With the range gone, both filters apply to the whole table: even ids above 20.
  cursor_->CancelRange();
  EXPECT_EQ(ShownIds(*cursor_), even_above);
}

// The parameter is a threshold, set for one whole test by TThresholdSetting.
class VisibleSetEditTest : public VisibleSetTest, public testing::WithParamInterface<uint8_t> {};

// With every threshold, the key list follows the edits.
INSTANTIATE_TEST_SUITE_P(Thresholds, VisibleSetEditTest, testing::Values(0, 100));

TEST_P(VisibleSetEditTest, ThisCursorsEditsChangeTheVisibleSetAtOnce) {
  TThresholdSetting setting(GetParam());
  cursor_->ActivateFilter(cursor_->AddFilter("Score >= 0"));
  const int32_t before = cursor_->GetRecordCount();
  // The first id with Score >= 5 is visible; setting its score to -1 takes it out of the visible
  // set, so the count falls by one with no move in between.
  std::vector<uint8_t> record = Find(OracleIds("Score >= 5").front());
  ASSERT_EQ(cursor_->GetCurrentRecord(record.data(), true), 0);
  SetIntegerField(cursor_->Field(3), record.data(), -1);
  cursor_->ModifyRecord(record.data());
  EXPECT_EQ(cursor_->GetRecordCount(), before - 1);

  TDeal deal{.id = 100, .name = "New", .has_score = true, .score = 7};
  // The new deal has score 7, passes the filter and brings the count back.
  InsertDeal(*cursor_, deal);
  EXPECT_EQ(cursor_->GetRecordCount(), before);
  // Find switches to the primary index; deleting id 100 takes the count down again.
  record = Find(100);
  cursor_->DeleteRecord(record.data());
  EXPECT_EQ(cursor_->GetRecordCount(), before - 1);
  cursor_->SwitchIndexNumber(kDealsByName);
  // In name order the ids come unsorted, so they are sorted before being compared with OracleIds,
  // asked after the edits.
  std::vector<int32_t> shown = ShownIds(*cursor_);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, OracleIds("Score >= 0"));
}

TEST_P(VisibleSetEditTest, DeletingEachRecordInTurnDeletesThemAll) {
  TThresholdSetting setting(GetParam());
  cursor_->ActivateFilter(cursor_->AddFilter("Id >= 6 AND Id <= 10"));
  for (const uint8_t index : {kNaturalOrder, kDealsById}) {
    cursor_->SwitchIndexNumber(index);
    std::vector<uint8_t> record(cursor_->RecordSize());
    cursor_->MoveToBeginning();
    int deleted = 0;
    // After each delete the next move must reach the following visible record, so the loop deletes
    // all five of ids 6 to 10 in natural order.
    while (cursor_->GetNextRecord(record.data()) == 0) {
      cursor_->DeleteRecord(record.data());
      ++deleted;
    }
    // The first pass empties the visible set, so the pass in id order finds nothing to delete.
    EXPECT_EQ(deleted, index == kNaturalOrder ? 5 : 0);
    EXPECT_EQ(cursor_->GetRecordCount(), 0);
  }
}

TEST_F(VisibleSetTest, SearchesFindOnlyVisibleRecords) {
  cursor_->ActivateFilter(cursor_->AddFilter("Id > 3"));
  std::vector<uint8_t> record(cursor_->RecordSize());
  // Id 2 is in the table but not visible, so the key search fails.
  SetIntegerField(cursor_->Field(1), record.data(), 2);
  EXPECT_FALSE(cursor_->FindRecordKey(record.data(), record.data()));
  SetIntegerField(cursor_->Field(1), record.data(), 5);
  ASSERT_TRUE(cursor_->FindRecordKey(record.data(), record.data()));
  EXPECT_EQ(DealId(record.data()), 5);
  // Another cursor on a record this one leaves out.
  std::unique_ptr<TDataCursor> other = Cursor(kDeals, false);
  other->OpenCursor();
  other->SwitchIndexNumber(kNaturalOrder);
  other->MoveToBeginning();
  ASSERT_EQ(other->GetNextRecord(record.data()), 0);
  cursor_->SwitchIndexNumber(kNaturalOrder);
  EXPECT_EQ(ErrorOf([&] { cursor_->SyncToCursor(*other); }), TESSIL_RECNOTFOUND);
  // A locate through the primary index, from physical order.
  const std::vector<int32_t> shown = OracleIds("Id > 3");
  // Id 2 is hidden and id 5 visible; a found record's sequence number is its place among the
  // visible ids plus one, so for 5, the first of them, it is 1.
  for (const int32_t id : {2, 5}) {
    SCOPED_TRACE(id);
    std::vector<uint8_t> values(cursor_->RecordSize());
    SetIntegerField(cursor_->Field(1), values.data(), id);
    cursor_->MoveToBeginning();
    const bool found = cursor_->Locate({.fields = {1}, .values = values.data()}, record.data());
    EXPECT_EQ(found, id > 3);
    const auto place = std::find(shown.begin(), shown.end(), id);
    if (found) {
      EXPECT_EQ(cursor_->GetSequenceNumber(), place - shown.begin() + 1);
    }
  }
  // By a value several records hold: the first visible one.
  const std::vector<int32_t> smiths = OracleIds("Id > 3 AND Name = 'Smith'");
  ASSERT_FALSE(smiths.empty());
  std::vector<uint8_t> values(cursor_->RecordSize());
  SetStringField(cursor_->Field(2), values.data(), "Smith", 0);
  cursor_->MoveToBeginning();
  ASSERT_TRUE(cursor_->Locate({.fields = {2}, .values = values.data()}, record.data()));
  EXPECT_EQ(DealId(record.data()), smiths.front());
}

TEST_F(VisibleSetTest, TheTextIndexOrderShowsTheVisibleEntries) {
  cursor_->ActivateFilter(cursor_->AddFilter("Id < 20"));
  cursor_->SwitchIndexNumber(kFullTextIndex);
  // The number of rows shown in the text index order before any threshold setting is the reference
  // for the run with threshold 100.
  const size_t entries = ShownIds(*cursor_).size();
  EXPECT_GT(entries, 0u);
  TThresholdSetting setting(100);
  cursor_->SwitchIndexNumber(kNaturalOrder);
  cursor_->SwitchIndexNumber(kFullTextIndex);
  EXPECT_EQ(ShownIds(*cursor_).size(), entries);
}

TEST_F(VisibleSetTest, AddingAnIndexTakesInTheRecordsItDropped) {
  // The cursor is reopened with exclusive access before the index is added.
  cursor_->CloseCursor();
  cursor_->SetOptions({.exclusive = true});
  cursor_->OpenCursor();
  cursor_->ActivateFilter(cursor_->AddFilter("Id > 10"));
  const int32_t before = cursor_->GetRecordCount();
  // The test expects fewer visible records once this unique index on field 3 is added.
  TIndexDefinition by_price = MakeIndex("ByScoreUnique", {3}, true);
  cursor_->AddSecondaryIndex(by_price, true);
  cursor_->SwitchIndexNumber(kNaturalOrder);
  const std::vector<int32_t> shown = ShownIds(*cursor_);
  EXPECT_LT(int32_t(shown.size()), before);
  EXPECT_EQ(cursor_->GetRecordCount(), int32_t(shown.size()));
  cursor_->DeactivateFilter();
  cursor_->SwitchIndexNumber(kDealsById);
  std::vector<int32_t> all = ShownIds(*cursor_);
  std::erase_if(all, [](int32_t id) { return id <= 10; });
  // The filtered list in natural order must equal the unfiltered list in id order without ids up
  // to 10, so records the index dropped are gone from both.
  EXPECT_EQ(shown, all);
}

TEST_F(VisibleSetTest, AnotherUsersChangesShowAtTheNextMove) {
  // Without it, a cursor that reads nothing from disk notices nothing.
  TSessionSettings settings = session_->Settings();
  settings.strict_change_detection = true;
  session_->SetSettings(settings);
  cursor_->ActivateFilter(cursor_->AddFilter("Name = 'Quinn'"));
  EXPECT_EQ(cursor_->GetRecordCount(), 0);
  // The second cursor runs in another session, so its changes come from another user.
  TDataDirectory& other_folder = OpenFolder(*other_session_);
  std::unique_ptr<TDataCursor> other = TDataCursor::Create(other_folder);
  other->SetTableName(kDeals);
  other->OpenCursor();
  InsertDeal(*other, {.id = 200, .name = "Quinn"});
  InsertDeal(*other, {.id = 201, .name = "Quinn"});
  // Both inserts show up at this cursor's next walk, 200 before 201.
  EXPECT_EQ(ShownIds(*cursor_), (std::vector<int32_t>{200, 201}));
  EXPECT_EQ(cursor_->GetRecordCount(), 2);

  // The other user renames one Quinn, deletes the other, and makes a Quinn
  // of a record this cursor did not show.
  const auto edit = [&](int32_t id, const char* name) {
    std::vector<uint8_t> record(other->RecordSize());
    SetIntegerField(other->Field(1), record.data(), id);
    ASSERT_TRUE(other->FindKey({.record = record.data()}, record.data()));
    ASSERT_EQ(other->GetCurrentRecord(record.data(), true), 0);
    if (name == nullptr) return other->DeleteRecord(record.data());
    SetStringField(other->Field(2), record.data(), name, 0);
    other->ModifyRecord(record.data());
  };
  edit(200, "Zed");
  edit(201, nullptr);
  edit(7, "Quinn");
  // 200 no longer matches, 201 is gone, and 7, which this cursor never showed, now matches.
  EXPECT_EQ(ShownIds(*cursor_), (std::vector<int32_t>{7}));
  EXPECT_EQ(cursor_->GetRecordCount(), 1);
}

TEST_F(VisibleSetTest, AFailedActivationKeepsTheVisibleSet) {
  cursor_->ActivateFilter(cursor_->AddFilter("Id < 10"));
  const std::vector<int32_t> before = ShownIds(*cursor_);
  TFilter* failing = cursor_->AddFilter(
      [](const uint8_t* record, uint32_t, uint32_t) {
        // The exception leaves the callback and the activation as it is, not as an engine error.
        if (DealId(record) == 5) throw std::runtime_error("the callback fails");
        // A record gone while it is tested only drops out.
        if (DealId(record) == 6) TDataEngine::Instance().RaiseError(TESSIL_KEYORRECDELETED);
        return true;
      },
      {});
  // Activation throws at id 5; the filter stays inactive and the visible set of Id < 10 is kept as
  // it was.
  EXPECT_THROW(cursor_->ActivateFilter(failing), std::runtime_error);
  EXPECT_FALSE(failing->Active());
  EXPECT_EQ(ShownIds(*cursor_), before);
  EXPECT_EQ(cursor_->GetRecordCount(), int32_t(before.size()));

  cursor_->DropFilter();
  TFilter* dropping = cursor_->AddFilter(
      [](const uint8_t* record, uint32_t, uint32_t) {
        if (DealId(record) == 6) TDataEngine::Instance().RaiseError(TESSIL_KEYORRECDELETED);
        return DealId(record) < 8;
      },
      {});
  cursor_->ActivateFilter(dropping);
  // Id 6 drops out through the raised error, 8 and 9 fail the test and 4 is absent: 1, 2, 3, 5 and
  // 7 remain.
  EXPECT_EQ(ShownIds(*cursor_), (std::vector<int32_t>{1, 2, 3, 5, 7}));

  // Deactivating or dropping one filter builds the others again; when that
  // fails, nothing changes either.
  bool fail = false;
  TFilter* flaky = cursor_->AddFilter(
      [&](const uint8_t*, uint32_t, uint32_t) {
        if (fail) throw std::runtime_error("the callback fails");
        return true;
      },
      {});
  cursor_->ActivateFilter(flaky);
  fail = true;
  // Turning dropping off means building the set again from flaky alone, which now throws; the
  // deactivation and the drop both fail and dropping stays active.
  EXPECT_THROW(cursor_->DeactivateFilter(dropping), std::runtime_error);
  EXPECT_THROW(cursor_->DropFilter(dropping), std::runtime_error);
  EXPECT_TRUE(dropping->Active());
  EXPECT_EQ(ShownIds(*cursor_), (std::vector<int32_t>{1, 2, 3, 5, 7}));
  fail = false;
  // With flaky passing every record, dropping the last limiting filter shows all 37.
  cursor_->DropFilter(dropping);
  EXPECT_EQ(cursor_->GetRecordCount(), 37);
}

TEST_F(VisibleSetTest, ARefreshedFilterTakesItsNewValues) {
  TFilter* filter = cursor_->AddFilter("Id < 5");
  cursor_->ActivateFilter(filter);
  EXPECT_EQ(ShownIds(*cursor_), (std::vector<int32_t>{1, 2, 3}));
  // As a statement gives its parameter a new value.
  filter->Condition()->right->SetInteger(8);
  // The condition's right operand is now 8 while the filter text is unchanged; refreshing
  // evaluates again, giving the ids below 8 without 4.
  cursor_->RefreshFilter(filter);
  EXPECT_EQ(ShownIds(*cursor_), (std::vector<int32_t>{1, 2, 3, 5, 6, 7}));
  // The estimate for the condition counts the same six records.
  EXPECT_EQ(filter->Estimate(*filter->Condition()).count, 6u);
}

TEST_F(VisibleSetTest, TheFilterListHasLimitsAndKnowsItsFilters) {
  // kMaxFilters filters fill the list; the next one is refused with TESSIL_INTERNALLIMIT.
  for (size_t i = 0; i < kMaxFilters; ++i)
    cursor_->AddFilter("Id > 0");
  EXPECT_EQ(ErrorOf([&] { cursor_->AddFilter("Id > 0"); }), TESSIL_INTERNALLIMIT);
  cursor_->DropFilter();
  TFilter* stranger = nullptr;
  {
    std::unique_ptr<TDataCursor> other = Cursor(kDeals, false);
    other->OpenCursor();
    // The filter belongs to the other cursor and is used only in this block, while that cursor is
    // still open.
    stranger = other->AddFilter("Id > 0");
    EXPECT_EQ(ErrorOf([&] { cursor_->DropFilter(stranger); }), TESSIL_NOSUCHFILTER);
    EXPECT_EQ(ErrorOf([&] { cursor_->ActivateFilter(stranger); }), TESSIL_NOSUCHFILTER);
  }
  // A syntax error, a non-boolean expression, an unknown field and an empty callback are each
  // refused with TESSIL_INVALIDFILTER.
  EXPECT_EQ(ErrorOf([&] { cursor_->AddFilter("Id +"); }), TESSIL_INVALIDFILTER);
  EXPECT_EQ(ErrorOf([&] { cursor_->AddFilter("Name || 'x'"); }), TESSIL_INVALIDFILTER);
  EXPECT_EQ(ErrorOf([&] { cursor_->AddFilter("Nope = 1"); }), TESSIL_INVALIDFILTER);
  EXPECT_EQ(ErrorOf([&] { cursor_->AddFilter(TFilterCallback{}, {}); }), TESSIL_INVALIDFILTER);
}

}  // namespace
}  // namespace tessil
