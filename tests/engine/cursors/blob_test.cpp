// BLOB values through a cursor: written in an edit, stored when the record is
// posted, read back after the table was closed; their errors and limits;
// and the BLOB file's blocks, which no post, cancel or failure may leak or
// let two records share.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/cursors/local_cursor.h"
#include "tests/crypto/test_support.h"
#include "tests/engine/cursors/blob_test_support.h"

namespace tessil {
namespace {

TEST_F(BlobTest, ValuesWrittenInAnInsertReadBackAfterReopening) {
  struct TCase {
    const char* name;
    size_t size;
    uint32_t field;
    bool encrypted;
  };
  const TCase cases[] = {
      {"empty", 0, kMemo, false},
      {"one byte", 1, kMemo, false},
      {"one block's data part exactly", 46, kMemo, false},
      {"one byte into a second block", 47, kMemo, false},
      {"many blocks", 20000, kMemo, false},
      {"compressed", 20000, kPacked, false},
      {"many blocks, encrypted", 20000, kMemo, true},
      {"compressed, encrypted", 5000, kPacked, true},
  };
  int id = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CreateDocs(c.encrypted, "docs" + std::to_string(id));
    const std::string value = Text(c.size, char('a' + id));
    std::vector<uint8_t> record = NewRecord(++id);
    Put(record, c.field, value);
    cursor_->InsertRecord(record.data());
    EXPECT_EQ(IsFieldNull(cursor_->Field(c.field), record.data()), c.size == 0);
    Reopen();
    ASSERT_TRUE(cursor_->FindRecordKey(NewRecord(id).data(), record.data()));
    EXPECT_EQ(IsFieldNull(cursor_->Field(c.field), record.data()), c.size == 0);
    EXPECT_EQ(Get(record, c.field), value);
  }
}

TEST_F(BlobTest, ReadsWritesAndOpensOfAnOpenValue) {
  CreateDocs();
  Insert(1, "0123456789");
  std::vector<uint8_t> record = Edit(1);
  ASSERT_EQ(cursor_->OpenBlob(kMemo, record.data(), false, kRead, false), 10);
  const int32_t handle = BlobLocation(cursor_->Field(kMemo), record.data());
  EXPECT_LT(handle, 0);
  uint8_t bytes[16] = {};
  EXPECT_EQ(cursor_->ReadBlob(kMemo, record.data(), false, 10, bytes, 10), 0u);
  EXPECT_EQ(cursor_->ReadBlob(kMemo, record.data(), false, 10, bytes, 6), 4u);
  EXPECT_EQ(std::string(bytes, bytes + 4), "6789");
  EXPECT_EQ(cursor_->ReadBlob(kMemo, record.data(), false, 10, bytes, 99), 0u);
  // Nothing asked, nothing copied: no destination is needed.
  EXPECT_EQ(cursor_->ReadBlob(kMemo, record.data(), false, 0, nullptr, 2), 0u);
  // Opened for reading: writes and truncation change nothing.
  cursor_->WriteBlob(kMemo, record.data(), false, 3, bytes, 20);
  cursor_->TruncateBlob(kMemo, record.data(), false, 0);
  EXPECT_EQ(cursor_->GetBlobSize(kMemo, record.data(), false), 10);
  // The same field opened again: the same value, by the same handle; by
  // stored field number too.
  EXPECT_EQ(cursor_->OpenBlob(kMemo, record.data(), true, kWrite, false), 10);
  EXPECT_EQ(BlobLocation(cursor_->Field(kMemo), record.data()), handle);
  cursor_->WriteBlob(kMemo, record.data(), true, 3, reinterpret_cast<const uint8_t*>("abc"), 12);
  EXPECT_EQ(cursor_->GetBlobSize(kMemo, record.data(), false), 15);
  cursor_->ModifyRecord(record.data());
  EXPECT_EQ(Get(record, kMemo), std::string("0123456789\0\0abc", 15));
}

TEST_F(BlobTest, ChangesTruncationAndClearingReachTheFileAndFreeTheirBlocks) {
  CreateDocs();
  const std::string long_text = Text(3000);
  Insert(1, long_text, long_text);
  const uint32_t blocks = Blocks();
  struct TCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    std::string memo;
  };
  const TCase cases[] = {
      {"overwritten in the middle",
       [&](std::vector<uint8_t>& r) {
         cursor_->OpenBlob(kMemo, r.data(), false, kWrite, true);
         cursor_->WriteBlob(kMemo, r.data(), false, 3, reinterpret_cast<const uint8_t*>("XYZ"), 5);
       },
       long_text.substr(0, 5) + "XYZ" + long_text.substr(8)},
      {"truncated",
       [&](std::vector<uint8_t>& r) {
         cursor_->OpenBlob(kMemo, r.data(), false, kWrite, true);
         cursor_->TruncateBlob(kMemo, r.data(), false, 10);
       },
       long_text.substr(0, 5) + "XYZ" + long_text.substr(8, 2)},
      {"truncated to nothing",
       [&](std::vector<uint8_t>& r) {
         cursor_->OpenBlob(kMemo, r.data(), false, kWrite, true);
         cursor_->TruncateBlob(kMemo, r.data(), false, 0);
         EXPECT_TRUE(IsFieldNull(cursor_->Field(kMemo), r.data()));
       },
       ""},
      {"written again", [&](std::vector<uint8_t>& r) { Put(r, kMemo, long_text); }, long_text},
      {"cleared without opening",
       [&](std::vector<uint8_t>& r) { SetFieldNull(cursor_->Field(kMemo), r.data()); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> record = Edit(1);
    c.change(record);
    cursor_->ModifyRecord(record.data());
    EXPECT_EQ(IsFieldNull(cursor_->Field(kMemo), record.data()), c.memo.empty());
    Reopen();
    record = Edit(1);
    EXPECT_EQ(Get(record, kMemo), c.memo);
    EXPECT_EQ(Get(record, kPacked), long_text);
    cursor_->CancelEdit();
    // Freed blocks serve the next value: the file never grew.
    EXPECT_EQ(Blocks(), blocks);
  }
  // The chain of the value cleared last was freed too.
  Insert(2, long_text);
  EXPECT_EQ(Blocks(), blocks);
}

TEST_F(BlobTest, ErrorsOfHandlesFieldsAndTheOpenLimit) {
  CreateDocs();
  Insert(1, "value");
  std::vector<uint8_t> record = Edit(1);
  const TFieldDefinition& memo = cursor_->Field(kMemo);
  std::vector<uint8_t> forged = record;
  SetBlobLocation(memo, forged.data(), -77, 0);
  uint8_t byte = 0;
  EXPECT_EQ(test::ErrorOf([&] { cursor_->OpenBlob(kMemo, forged.data(), false, kRead, false); }),
            TESSIL_INVALIDBLOBOFFSET);
  EXPECT_EQ(test::ErrorOf([&] { cursor_->OpenBlob(kId, record.data(), false, kRead, false); }),
            TESSIL_NOTABLOB);
  EXPECT_EQ(test::ErrorOf([&] { cursor_->OpenBlob(9, record.data(), false, kRead, false); }),
            TESSIL_OUTOFRANGE);
  // Not open: the slot holds the stored reference, or a handle not known.
  for (std::vector<uint8_t>* slot : {&record, &forged}) {
    EXPECT_EQ(test::ErrorOf([&] { cursor_->ReadBlob(kMemo, slot->data(), false, 1, &byte, 0); }),
              TESSIL_INVALIDBLOBHANDLE);
    EXPECT_EQ(test::ErrorOf([&] { cursor_->GetBlobSize(kMemo, slot->data(), false); }),
              TESSIL_INVALIDBLOBHANDLE);
    EXPECT_EQ(test::ErrorOf([&] { cursor_->CloseBlob(kMemo, slot->data(), false); }),
              TESSIL_INVALIDBLOBHANDLE);
  }
  // Closed: the slot gets its reference back; a copy of the handle is stale.
  cursor_->OpenBlob(kMemo, record.data(), false, kRead, false);
  const std::vector<uint8_t> with_handle = record;
  cursor_->CloseBlob(kMemo, record.data(), false);
  EXPECT_EQ(record, Edit(1));
  EXPECT_EQ(test::ErrorOf([&] { cursor_->GetBlobSize(kMemo, with_handle.data(), false); }),
            TESSIL_INVALIDBLOBHANDLE);
  EXPECT_EQ(test::ErrorOf([&] { cursor_->WriteBlob(kMemo, record.data(), false, 1, &byte, 0); }),
            TESSIL_INVALIDBLOBHANDLE);
  // 128 values open at once, and no more until one goes.
  std::vector<std::vector<uint8_t>> copies(129, Edit(1));
  for (size_t i = 0; i < 128; ++i)
    ASSERT_EQ(cursor_->OpenBlob(kMemo, copies[i].data(), false, kRead, false), 5) << i;
  const std::vector<uint8_t> before = copies[128];
  EXPECT_EQ(
      test::ErrorOf([&] { cursor_->OpenBlob(kMemo, copies[128].data(), false, kRead, false); }),
      TESSIL_OPENBLOBLIMIT);
  EXPECT_EQ(copies[128], before);
  cursor_->CloseBlob(kMemo, copies[0].data(), false);
  EXPECT_EQ(cursor_->OpenBlob(kMemo, copies[128].data(), false, kRead, false), 5);
  cursor_->FreeBlobs(true);
  // Freed: the handles left in the copies name no value any more.
  EXPECT_EQ(test::ErrorOf([&] { cursor_->GetBlobSize(kMemo, copies[1].data(), false); }),
            TESSIL_INVALIDBLOBHANDLE);
  EXPECT_EQ(test::ErrorOf([&] { cursor_->OpenBlob(kMemo, copies[1].data(), false, kRead, false); }),
            TESSIL_INVALIDBLOBOFFSET);
  EXPECT_EQ(cursor_->OpenBlob(kMemo, Edit(1).data(), false, kRead, false), 5);
}

TEST_F(BlobTest, CancelledAndPostedEditsLeakNeitherBuffersNorBlocks) {
  CreateDocs();
  Insert(1, Text(2000), Text(2000, 'b'));
  const uint32_t blocks = Blocks();
  const std::string file = BlobFileBytes();
  for (int cycle = 0; cycle < 40; ++cycle) {
    SCOPED_TRACE(cycle);
    std::vector<uint8_t> record = Edit(1);
    Put(record, kMemo, Text(3000, char('c' + cycle % 20)));
    const std::vector<uint8_t> opened = record;
    cursor_->CancelEdit();
    // The values opened for the edit went with it.
    EXPECT_EQ(test::ErrorOf([&] { cursor_->GetBlobSize(kMemo, opened.data(), false); }),
              TESSIL_INVALIDBLOBHANDLE);
  }
  EXPECT_EQ(BlobFileBytes(), file);
  for (int cycle = 0; cycle < 40; ++cycle) {
    SCOPED_TRACE(cycle);
    std::vector<uint8_t> record = Edit(1);
    const std::string text = Text(2000, char('c' + cycle % 20));
    Put(record, kMemo, text);
    // The same text each time: its compressed size does not vary.
    Put(record, kPacked, Text(2000, 'b'));
    cursor_->ModifyRecord(record.data());
    EXPECT_FALSE(BlobLocation(cursor_->Field(kMemo), record.data()) < 0);
    EXPECT_EQ(Get(record, kMemo), text);
  }
  // Each post reused the chain it replaced.
  EXPECT_EQ(Blocks(), blocks);
}

TEST_F(BlobTest, APostedRecordNeverSharesAChainOrLeavesOneBehind) {
  CreateDocs();
  const std::string ann = Text(1000, 'a');
  const std::string bob = Text(1000, 'b');
  Insert(1, ann);
  Insert(2, bob);
  const TFieldDefinition& memo = cursor_->Field(kMemo);
  // Record 3 is a copy of record 1 with its reference as read.
  std::vector<uint8_t> copy = Edit(1);
  cursor_->CancelEdit();
  SetIntegerField(cursor_->Field(kId), copy.data(), 3);
  cursor_->InsertRecord(copy.data());
  EXPECT_NE(BlobLocation(memo, copy.data()), BlobLocation(memo, Edit(1).data()));
  // Record 2 takes record 1's reference in place of its own.
  std::vector<uint8_t> record = Edit(2);
  SetBlobLocation(memo, record.data(), BlobLocation(memo, copy.data()),
                  BlobChangeNumber(memo, copy.data()));
  cursor_->ModifyRecord(record.data());
  EXPECT_NE(BlobLocation(memo, record.data()), BlobLocation(memo, copy.data()));
  const uint32_t blocks = Blocks();
  // Deleting and changing each leaves the others whole.
  std::vector<uint8_t> first = Edit(1);
  cursor_->DeleteRecord(first.data());
  record = Edit(3);
  Put(record, kMemo, bob);
  cursor_->ModifyRecord(record.data());
  Reopen();
  for (const auto& [id, text] : {std::pair{2, ann}, std::pair{3, bob}}) {
    record = Edit(id);
    EXPECT_EQ(Get(record, kMemo), text) << id;
  }
  // Record 1's chain was freed: a value of its size fits in the file.
  cursor_->CancelEdit();
  Insert(4, ann);
  EXPECT_EQ(Blocks(), blocks);
}

TEST_F(BlobTest, AFailedPostLeavesTheBlobFileAsItWasAndTheValueOpen) {
  CreateDocs();
  Insert(1, Text(500));
  const std::string file = BlobFileBytes();
  const uint32_t blocks = Blocks();
  const std::string text = Text(5000, 'z');
  std::vector<uint8_t> record = NewRecord(1);
  Put(record, kMemo, text);
  Put(record, kPacked, text);
  EXPECT_EQ(test::ErrorOf([&] { cursor_->InsertRecord(record.data()); }), TESSIL_KEYVIOL);
  Table().BeginWrite();
  Table().WriteChanges();
  Table().EndWrite();
  EXPECT_EQ(BlobFileBytes(), file);
  EXPECT_EQ(Blocks(), blocks);
  // Corrected, the same record posts with its values.
  EXPECT_EQ(cursor_->GetBlobSize(kMemo, record.data(), false), 5000);
  SetIntegerField(cursor_->Field(kId), record.data(), 2);
  cursor_->InsertRecord(record.data());
  Reopen();
  record = Edit(2);
  EXPECT_EQ(Get(record, kMemo), text);
  EXPECT_EQ(Get(record, kPacked), text);
}

TEST_F(BlobTest, AValueReplacedByAnotherUserIsLoadedFromTheRecordAsItIsNow) {
  CreateDocs();
  Insert(1, Text(300, 'a'));
  std::vector<uint8_t> old_record = Edit(1);
  cursor_->CancelEdit();
  // Another cursor changes the value (its chain gets a new change number).
  std::unique_ptr<TDataCursor> other = std::exchange(cursor_, nullptr);
  Reopen();
  std::vector<uint8_t> record = Edit(1);
  Put(record, kMemo, Text(300, 'b'));
  cursor_->ModifyRecord(record.data());
  std::swap(cursor_, other);
  EXPECT_EQ(Get(old_record, kMemo), Text(300, 'b'));
  // Once the record is gone, there is nothing to load.
  std::swap(cursor_, other);
  record = Edit(1);
  cursor_->DeleteRecord(record.data());
  std::swap(cursor_, other);
  const std::vector<uint8_t> before = old_record;
  EXPECT_EQ(
      test::ErrorOf([&] { cursor_->OpenBlob(kMemo, old_record.data(), false, kRead, false); }),
      TESSIL_KEYORRECDELETED);
  EXPECT_EQ(old_record, before);
}

TEST_F(BlobTest, ValuesPostedInATransactionStayOnlyWhenItCommits) {
  CreateDocs();
  Insert(1, Text(500));
  const uint32_t blocks = Blocks();
  TDataDirectory& folder = OpenFolder(*session_);
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    folder.StartTransaction();
    Insert(2, Text(3000, 'q'), Text(3000, 'q'));
    std::vector<uint8_t> record = Edit(1);
    Put(record, kMemo, Text(800, 'r'));
    cursor_->ModifyRecord(record.data());
    if (commit) {
      folder.Commit();
    } else {
      folder.Rollback();
      EXPECT_EQ(Blocks(), blocks);
    }
  }
  Reopen();
  std::vector<uint8_t> record = Edit(1);
  EXPECT_EQ(Get(record, kMemo), Text(800, 'r'));
  record = Edit(2);
  EXPECT_EQ(Get(record, kPacked), Text(3000, 'q'));
}

}  // namespace
}  // namespace tessil
