// The record a dataset appends as a copy of the current one: its values,
// and BLOB values of its own, so that the copy and the original never share
// a chain.
#include <gtest/gtest.h>

#include "consts/error_codes.h"
#include "tests/engine/cursors/blob_test_support.h"

namespace tessil {
namespace {

using AppendCopyTest = BlobTest;

TEST_F(AppendCopyTest, TheCopyHasTheValuesAndBlobValuesOfItsOwn) {
  CreateDocs(true);
  const std::string memo = Text(300);
  Insert(1, memo, "packed");
  std::vector<uint8_t> copy(cursor_->RecordSize());
  ASSERT_TRUE(cursor_->FindRecordKey(NewRecord(1).data(), copy.data()));
  ASSERT_EQ(cursor_->GetRecordForAppend(copy.data()), 0);
  SetIntegerField(cursor_->Field(kId), copy.data(), 2);
  cursor_->InsertRecord(copy.data());

  // Deleting the original frees its chains only.
  std::vector<uint8_t> original = Edit(1);
  cursor_->DeleteRecord(original.data());
  Reopen();
  std::vector<uint8_t> stored = Edit(2);
  EXPECT_EQ(Get(stored, kMemo), memo);
  EXPECT_EQ(Get(stored, kPacked), "packed");
}

TEST_F(AppendCopyTest, WithoutACurrentRecordThereIsNothingToCopy) {
  CreateDocs();
  std::vector<uint8_t> copy(cursor_->RecordSize(), 0xAB);
  EXPECT_EQ(cursor_->GetRecordForAppend(copy.data()), TESSIL_NOCURRREC);
  EXPECT_EQ(copy, std::vector<uint8_t>(cursor_->RecordSize(), 0));
}

}  // namespace
}  // namespace tessil
