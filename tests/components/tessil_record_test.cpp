/*
 * Tests of TTESSILRecord, which shows one record buffer read through a cursor as a one-row dataset
 * and writes field changes straight into that buffer. SetUp reads the first item into `record` and
 * makes `old_record` a copy whose score is 99. Old values can then be told apart from stored ones.
 * A modified edit stays in the buffer on Unload, while an unmodified one is cancelled.
 */
#include <gtest/gtest.h>

#include <vector>

#include "components/tessil_record.h"
#include "engine/storage/record_values.h"
#include "tests/components/component_test_support.h"
#include "tests/framework/error_text.h"

namespace tessil {
namespace {

class TessilRecordTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    CreateItems(SampleItems(3));
    cursor = TDataCursor::Create(*database->DataDirectory());
    cursor->SetTableName("items");
    cursor->OpenCursor();
    // The buffer must be sized to the cursor's record size before a row is read into it; a result
    // of 0 is expected for the first row.
    record.resize(cursor->RecordSize());
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    old_record = record;
    // Field 3 is the field StoredScore reads and the tests address by name as "Score".
    SetIntegerField(cursor->Field(3), old_record.data(), 99);
  }
  void TearDown() override {
    // The cursor is released before the base fixture tears down the database it reads from.
    cursor.reset();
    ComponentTest::TearDown();
  }

  int64_t StoredScore() const { return *GetIntegerField(cursor->Field(3), record.data()); }

  std::unique_ptr<TDataCursor> cursor;
  std::vector<uint8_t> record, old_record;
};

TEST_F(TessilRecordTest, ShowsOneRecordAndWritesIntoIt) {
  TTESSILRecord shown;
  // Load takes the cursor, the record number 1, the live buffer and, optionally, the old image
  // used for OldValue.
  shown.Load(*cursor, 1, record.data(), old_record.data());
  TDataSet& data_set = shown.DataSet();
  EXPECT_TRUE(shown.Loaded());
  EXPECT_EQ(data_set.RecordCount(), 1);
  EXPECT_EQ(data_set.RecNo(), 1);
  EXPECT_EQ(data_set.FieldByName("Name").AsString(), "item1");
  data_set.Next();
  EXPECT_TRUE(data_set.Eof());
  EXPECT_EQ(data_set.FieldByName("Id").AsInteger(), 1);
  // Fields are read-only until Edit puts the one-row dataset into edit mode.
  EXPECT_EQ(ErrorOf([&] { data_set.FieldByName("Score").SetAsInteger(5); }),
            "Table is not in edit or insert mode");
  // A modified edit stays in the record when unloaded; the old value is
  // the image's.
  shown.Edit();
  data_set.FieldByName("Score").SetAsInteger(5);
  EXPECT_EQ(StoredScore(), 5);
  EXPECT_EQ(data_set.FieldByName("Score").OldValue().AsInteger(), 99);
  shown.Unload();
  EXPECT_EQ(data_set.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(StoredScore(), 5);
}

TEST_F(TessilRecordTest, AnUnmodifiedEditIsCancelledAndCancelRestores) {
  TTESSILRecord shown;
  // No old image is passed this time, only the live buffer.
  shown.Load(*cursor, 1, record.data());
  shown.Edit();
  EXPECT_TRUE(shown.Loaded());
  shown.Unload();
  EXPECT_FALSE(shown.Loaded());
  shown.Load(*cursor, 1, record.data());
  shown.Edit();
  shown.DataSet().FieldByName("Score").SetAsInteger(7);
  // Cancel puts back the score the buffer held before the edit, which is the first sample item's.
  shown.DataSet().Cancel();
  EXPECT_EQ(StoredScore(), SampleItems(1)[0].score);
  // A record shown this way cannot be deleted; the attempt raises EDatabaseError.
  EXPECT_THROW(shown.DataSet().Delete(), EDatabaseError);
}

}  // namespace
}  // namespace tessil
