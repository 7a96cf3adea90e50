// Filter scans over a table of wide records, plain and encrypted, which a
// scan reads in runs of many records past the buffer cache: what the scan
// sees is every record as it stands, with the changes of an open
// transaction (changed records, appended ones the disk does not hold yet,
// deleted ones) and without them once it is rolled back; a condition one
// key span answers is counted before any move and then shown alike.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/cursors/filters/filter_test_support.h"

namespace tessil {
namespace {

constexpr const char* kWide = "wide";
constexpr const char* kWidePassword = "scan secret";
constexpr const char* kSevens = "Pad LIKE '%7%'";
// Many runs of a scan's reads, yet quick under the sanitizers.
constexpr int32_t kWideRows = 400;

// Id (unique index), Pad String(250) without an index, and three String
// fields left empty that make each record about a kilobyte wide.
TTableDefinition WideTable(bool encrypted) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Pad", kTypeString, 250),
                       MakeField(3, "Wide1", kTypeString, 250),
                       MakeField(4, "Wide2", kTypeString, 250),
                       MakeField(5, "Wide3", kTypeString, 250)};
  definition.indexes = {MakeIndex("", {1}, true)};
  definition.attributes.encrypted = encrypted;
  definition.attributes.password = kWidePassword;
  return definition;
}

std::string PadOf(int32_t id, int32_t version) {
  return std::string(size_t(100 + id % 140), 'x') + "#" + std::to_string(id * 3 + version);
}

class FilterScanTest : public TableStructureTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TableStructureTest::SetUp();
    session_->AddPassword(kWidePassword);
    Create(WideTable(GetParam()), kWide);
    cursor_ = Cursor(kWide, false);
    cursor_->OpenCursor();
    for (int32_t id = 1; id <= kWideRows; ++id)
      Put(id, PadOf(id, 0));
  }
  void TearDown() override {
    cursor_.reset();
    TableStructureTest::TearDown();
  }

  void Put(int32_t id, const std::string& pad) {
    std::vector<uint8_t> record(cursor_->RecordSize());
    cursor_->InitRecord(record.data());
    SetIntegerField(cursor_->Field(1), record.data(), id);
    SetStringField(cursor_->Field(2), record.data(), pad, 0);
    cursor_->InsertRecord(record.data());
    model_[id] = pad;
  }
  // Changes (or, with no pad, deletes) the record of `id`.
  void Change(int32_t id, const std::optional<std::string>& pad) {
    std::vector<uint8_t> record(cursor_->RecordSize());
    SetIntegerField(cursor_->Field(1), record.data(), id);
    ASSERT_TRUE(cursor_->FindKey({.record = record.data()}, record.data()));
    ASSERT_EQ(cursor_->GetCurrentRecord(record.data(), true), 0);
    if (!pad) {
      cursor_->DeleteRecord(record.data());
      model_.erase(id);
      return;
    }
    SetStringField(cursor_->Field(2), record.data(), *pad, 0);
    cursor_->ModifyRecord(record.data());
    model_[id] = *pad;
  }

  std::vector<int32_t> ModelIds(const std::string& part) const {
    std::vector<int32_t> ids;
    for (const auto& [id, pad] : model_) {
      if (pad.find(part) != std::string::npos) ids.push_back(id);
    }
    return ids;
  }
  // The ids the filter `text` shows, in id order.
  std::vector<int32_t> Filtered(const std::string& text) {
    TFilter* filter = cursor_->AddFilter(text);
    cursor_->ActivateFilter(filter);
    cursor_->SwitchIndexNumber(0);
    std::vector<int32_t> ids = ShownIds(*cursor_);
    EXPECT_EQ(cursor_->GetRecordCount(), int32_t(ids.size()));
    cursor_->DropFilter(filter);
    return ids;
  }

  std::unique_ptr<TDataCursor> cursor_;
  std::map<int32_t, std::string> model_;
};

TEST_P(FilterScanTest, AScanSeesEveryRecordAsItStands) {
  EXPECT_EQ(Filtered(kSevens), ModelIds("7"));
  const std::map<int32_t, std::string> committed = model_;

  // Inside a transaction nothing reaches the disk: changed records are
  // newer in the cache, appended ones only there.
  folder_object_->StartTransaction();
  for (int32_t id = 5; id <= kWideRows; id += 37)
    Change(id, PadOf(id, 1));
  for (int32_t id = 11; id <= kWideRows; id += 53)
    Change(id, std::nullopt);
  for (int32_t id = kWideRows + 1; id <= kWideRows + 60; ++id)
    Put(id, PadOf(id, 2));
  EXPECT_EQ(Filtered(kSevens), ModelIds("7"));
  EXPECT_EQ(Filtered("Pad LIKE '%#2105%'"), ModelIds("#2105"));

  folder_object_->Rollback();
  model_ = committed;
  EXPECT_EQ(Filtered(kSevens), ModelIds("7"));
}

TEST_P(FilterScanTest, AKeySpanIsCountedBeforeTheFirstMoveAndShownAlike) {
  // Ids 301 ... 400 are in the table, 401 ... 450 free.
  TFilter* filter = cursor_->AddFilter("Id BETWEEN 301 AND 450");
  cursor_->ActivateFilter(filter);
  EXPECT_EQ(cursor_->GetRecordCount(), 100);
  // This cursor's inserts, one inside the span and one outside.
  Put(420, "a");
  Put(1000, "b");
  EXPECT_EQ(cursor_->GetRecordCount(), 101);

  // Another session's insert and delete, while this cursor only counts.
  TSessionSettings settings = session_->Settings();
  settings.strict_change_detection = true;
  session_->SetSettings(settings);
  cursor_->MoveToBeginning();
  cursor_->DeactivateFilter(filter);
  cursor_->ActivateFilter(filter);
  other_session_->AddPassword(kWidePassword);
  std::unique_ptr<TDataCursor> other = TDataCursor::Create(OpenFolder(*other_session_));
  other->SetTableName(kWide);
  other->OpenCursor();
  std::vector<uint8_t> record(other->RecordSize());
  for (const int32_t id : {430, 440}) {
    other->InitRecord(record.data());
    SetIntegerField(other->Field(1), record.data(), id);
    other->InsertRecord(record.data());
  }
  SetIntegerField(other->Field(1), record.data(), 350);
  ASSERT_TRUE(other->FindKey({.record = record.data()}, record.data()));
  ASSERT_EQ(other->GetCurrentRecord(record.data(), true), 0);
  other->DeleteRecord(record.data());
  EXPECT_EQ(cursor_->GetRecordCount(), 102);

  std::vector<int32_t> expected;
  for (int32_t id = 301; id <= 400; ++id) {
    if (id != 350) expected.push_back(id);
  }
  expected.insert(expected.end(), {420, 430, 440});
  cursor_->SwitchIndexNumber(0);
  EXPECT_EQ(ShownIds(*cursor_), expected);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, FilterScanTest, ::testing::Bool());

}  // namespace
}  // namespace tessil
