// Posting records whose BLOB values were left as read, copied, swapped,
// changed by another user or prepared beside other records: what a post
// keeps, what it refuses before writing anything, and what it never frees.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/storage/record_prefix.h"
#include "tests/crypto/test_support.h"
#include "tests/engine/cursors/blob_test_support.h"

namespace tessil {
namespace {

// The tests post records whose BLOB fields were left as read, copied by reference from other
// fields or records, swapped, changed meanwhile by another user, or prepared while another record
// was being edited, and they check what each post stores, refuses or frees. The fixture extends
// BlobTest and switches the session to optimistic locking before each test. CopyReference moves a
// stored location and change number between slots without touching the BLOB file. Overwrite writes
// a damaged record straight into its data-file slot. MemoAfterReopening reads a value through a
// fresh cursor, so the result comes from the files.
class BlobPostingTest : public BlobTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, because its session is read here; the settings are copied,
    // changed in one field and set back whole.
    BlobTest::SetUp();
    TSessionSettings settings = session_->Settings();
    settings.lock_protocol = TLockProtocol::lpOptimistic;
    session_->SetSettings(settings);
  }
  static int32_t RecordIDOf(const std::vector<uint8_t>& record) {
    // The record ID is a little-endian 32-bit value in the record's prefix. The text-index checks
    // use it as the key for each record's words.
    return LoadLE<int32_t>(record.data() + kRecordIDOffset);
  }
  // Writes `record` into its slot as it is, bypassing the cursor's checks.
  void Overwrite(std::vector<uint8_t>& record) const {
    Table().BeginWrite();
    // The slot is found from the link kept in the record's own prefix, so the record must be one
    // read from the table. force_data_header has WriteChanges write the data file's header as
    // well.
    Table().DataFile().UpdateRecord(LoadLE<uint32_t>(record.data() + kRecordLinkOffset),
                                    record.data());
    Table().WriteChanges({.force_data_header = true});
    Table().EndWrite();
  }
  // The memo of record `id` as a new cursor reads it from the files.
  std::string MemoAfterReopening(int32_t id) {
    Reopen();
    std::vector<uint8_t> record = Edit(id);
    return Get(record, kMemo);
  }
  void CopyReference(std::vector<uint8_t>& to, uint32_t to_field, const std::vector<uint8_t>& from,
                     uint32_t from_field) const {
    const TFieldDefinition& source = cursor_->Field(from_field);
    // Only the slot is written. If the source holds an open handle, which is a negative location,
    // the handle is what gets copied.
    SetBlobLocation(cursor_->Field(to_field), to.data(), BlobLocation(source, from.data()),
                    BlobChangeNumber(source, from.data()));
  }
};

TEST_F(BlobPostingTest, AnOldCopyOfARecordPostedAgainKeepsTheValueStoredNow) {
  for (const bool text_indexed : {false, true}) {
    SCOPED_TRACE(text_indexed ? "with a text index on the memo" : "without a text index");
    // The flag is set before CreateDocs, so each pass builds its own table, named by whether it
    // has the index.
    text_indexed_ = text_indexed;
    CreateDocs(false, text_indexed ? "indexed" : "plain");
    Insert(1, "old words here");
    // old_copy keeps the memo reference as it was read before the rewrite. CancelEdit ends that
    // edit without posting it.
    std::vector<uint8_t> old_copy = Edit(1);
    cursor_->CancelEdit();
    // The rewrite reuses the chain's first block under a new change number.
    std::vector<uint8_t> record = Edit(1);
    Put(record, kMemo, "new words there");
    cursor_->ModifyRecord(record.data());
    // The stale copy is posted after the rewrite. Its change number no longer matches the chain,
    // so the post keeps "new words there" instead of bringing back "old words here".
    cursor_->ModifyRecord(old_copy.data());
    record = Edit(1);
    EXPECT_EQ(Get(record, kMemo), "new words there");
    // The record can still be changed and deleted.
    Put(record, kMemo, "later");
    cursor_->ModifyRecord(record.data());
    EXPECT_EQ(Get(record, kMemo), "later");
    record = Edit(1);
    cursor_->DeleteRecord(record.data());
  }
}

TEST_F(BlobPostingTest, APostKeepsAnotherUsersChangeOfAFieldItLeftAlone) {
  CreateDocs();
  struct TCase {
    const char* name;
    std::string before;
    std::string theirs;
    bool ours_too;  // the post changes Memo as well
    uint16_t error;
  };
  // Our post always changes Packed, and changes Memo too when ours_too is set. Only the cases
  // where both users changed Memo conflict. In "changed by both", the other user writes 300 'b'
  // and we write "mine". The post fails with TESSIL_KEYORRECDELETED, and the stored Memo stays 300
  // 'b' while Packed stays "packed before".
  const TCase cases[] = {
      {"rewritten in its chain", Text(300, 'a'), Text(300, 'b'), false, 0},
      {"written where there was none", "", Text(300, 'b'), false, 0},
      {"emptied", Text(300, 'a'), "", false, 0},
      {"changed by both", Text(300, 'a'), Text(300, 'b'), true, TESSIL_KEYORRECDELETED},
      {"given by both where there was none", "", Text(300, 'b'), true, TESSIL_KEYORRECDELETED},
  };
  int32_t id = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh record, with ids counting up from 1.
    Insert(++id, c.before, "packed before");
    std::vector<uint8_t> ours = Edit(id);
    // This is the other user's change, made between our Edit and our post.
    AsOther([&] {
      std::vector<uint8_t> theirs = Edit(id);
      Put(theirs, kMemo, c.theirs);
      cursor_->ModifyRecord(theirs.data());
    });
    Put(ours, kPacked, "packed after");
    if (c.ours_too) Put(ours, kMemo, "mine");
    EXPECT_EQ(test::ErrorOf([&] { cursor_->ModifyRecord(ours.data()); }), c.error);
    // CancelEdit runs whether or not the post failed, so every case starts with no edit open.
    cursor_->CancelEdit();
    std::vector<uint8_t> stored = Edit(id);
    EXPECT_EQ(Get(stored, kMemo), c.theirs);
    EXPECT_EQ(Get(stored, kPacked), c.error == 0 ? "packed after" : "packed before");
    cursor_->CancelEdit();
  }
}

TEST_F(BlobPostingTest, TheTextIndexFollowsAMemoThroughInsertChangeAndDelete) {
  text_indexed_ = true;
  CreateDocs();
  Insert(1, "red apple");
  std::vector<uint8_t> record = Edit(1);
  cursor_->CancelEdit();
  // The ID is read once. Every later check looks up words under it, so the posts in the steps must
  // keep the record's ID.
  const int32_t record_id = RecordIDOf(record);
  EXPECT_TRUE(HasWord("red", record_id));
  EXPECT_TRUE(HasWord("apple", record_id));
  struct TStep {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;  // then posted
    std::vector<std::string> found;
    std::vector<std::string> gone;
  };
  // The steps run in order, each on the record the step before left. "another field changed" still
  // finds "green" and "pie" from the first step, though the memo was not touched.
  const TStep steps[] = {
      {"changed",
       [&](std::vector<uint8_t>& r) { Put(r, kMemo, "green apple pie"); },
       {"apple", "green"},
       {"red"}},
      {"another field changed",
       [&](std::vector<uint8_t>& r) { Put(r, kPacked, "other"); },
       {"green", "pie"},
       {}},
      {"cleared",
       [&](std::vector<uint8_t>& r) { SetFieldNull(cursor_->Field(kMemo), r.data()); },
       {},
       {"apple", "green"}},
      {"written again",
       [&](std::vector<uint8_t>& r) { Put(r, kMemo, "blue sky"); },
       {"blue", "sky"},
       {}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    record = Edit(1);
    step.change(record);
    cursor_->ModifyRecord(record.data());
    for (const std::string& word : step.found)
      EXPECT_TRUE(HasWord(word, record_id)) << word;
    for (const std::string& word : step.gone)
      EXPECT_FALSE(HasWord(word, record_id)) << word;
  }
  record = Edit(1);
  cursor_->DeleteRecord(record.data());
  // Deleting the record takes out the last words written.
  EXPECT_FALSE(HasWord("blue", record_id));
  EXPECT_FALSE(HasWord("sky", record_id));
}

TEST_F(BlobPostingTest, ValuesOpenAtARollbackNoLongerStandForRolledBackValues) {
  CreateDocs();
  Insert(1, "committed");
  // Opened before the transaction, and left as it was by it.
  std::vector<uint8_t> kept = Edit(1);
  cursor_->CancelEdit();
  // This read handle is opened outside the transaction, so the rollback must leave it usable.
  cursor_->OpenBlob(kMemo, kept.data(), false, kRead, false);
  TDataDirectory& folder = OpenFolder(*session_);
  folder.StartTransaction();
  std::vector<uint8_t> record = Edit(1);
  // Kept open past the post, as a stream on the value would keep it.
  cursor_->OpenBlob(kMemo, record.data(), false, kWrite, false);
  cursor_->TruncateBlob(kMemo, record.data(), false, 0);
  cursor_->WriteBlob(kMemo, record.data(), false, 10,
                     reinterpret_cast<const uint8_t*>("rolledback"), 0);
  cursor_->ModifyRecord(record.data());
  std::vector<uint8_t> inserted = NewRecord(2);
  cursor_->OpenBlob(kMemo, inserted.data(), false, kWrite, false);
  cursor_->WriteBlob(kMemo, inserted.data(), false, 4, reinterpret_cast<const uint8_t*>("gone"), 0);
  cursor_->InsertRecord(inserted.data());
  folder.Rollback();
  // 9 is the length of "committed", so the handle opened before the transaction still reads the
  // committed value.
  EXPECT_EQ(cursor_->GetBlobSize(kMemo, kept.data(), false), 9);
  // Handles opened inside the transaction, for the changed record and for the inserted one, name
  // nothing once it is rolled back.
  for (std::vector<uint8_t>* opened : {&record, &inserted}) {
    EXPECT_EQ(test::ErrorOf([&] { cursor_->GetBlobSize(kMemo, opened->data(), false); }),
              TESSIL_INVALIDBLOBHANDLE);
  }
  record = Edit(1);
  EXPECT_EQ(Get(record, kMemo), "committed");
  // The change numbers given out again name new values only.
  Put(record, kMemo, "after");
  cursor_->ModifyRecord(record.data());
  EXPECT_EQ(MemoAfterReopening(1), "after");
}

TEST_F(BlobPostingTest, AFailingBlobValueStopsAPostBeforeAnyChainIsWritten) {
  CreateDocs();
  Insert(1, Text(200, 'a'), Text(200, 'p'));
  Insert(2, Text(200, 'b'));
  // second keeps record 2's reference from before the rewrite, so once the rewrite is posted its
  // change number is out of date.
  const std::vector<uint8_t> second = Edit(2);
  cursor_->CancelEdit();
  // Record 2's value is rewritten: the reference read before names nothing.
  std::vector<uint8_t> record = Edit(2);
  Put(record, kMemo, Text(200, 'c'));
  cursor_->ModifyRecord(record.data());
  struct TCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> prepare;
    uint16_t error;
  };
  // In each case Memo gets a valid copy of record 2's current value and Packed gets a bad one. The
  // post must fail on Packed with nothing written for Memo. -12345 is a negative location, so it
  // is read as a handle, but no cursor opened it.
  const TCase cases[] = {
      {"a copy, then a handle no cursor knows",
       [&](std::vector<uint8_t>& r) {
         CopyReference(r, kMemo, record, kMemo);
         SetBlobLocation(cursor_->Field(kPacked), r.data(), -12345, 0);
       },
       TESSIL_INVALIDBLOBHANDLE},
      {"a copy, then a copy of a replaced value",
       [&](std::vector<uint8_t>& r) {
         CopyReference(r, kMemo, record, kMemo);
         CopyReference(r, kPacked, second, kMemo);
       },
       TESSIL_MEMOCORRUPT},
  };
  TDataDirectory& folder = OpenFolder(*session_);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs in its own transaction, so the Commit below checks what that one post left
    // behind.
    folder.StartTransaction();
    std::vector<uint8_t> first = Edit(1);
    c.prepare(first);
    EXPECT_EQ(test::ErrorOf([&] { cursor_->ModifyRecord(first.data()); }), c.error);
    cursor_->CancelEdit();
    // Nothing of the post was written: the transaction commits.
    EXPECT_EQ(test::ErrorOf([&] { folder.Commit(); }), 0);
    first = Edit(1);
    // Record 1 keeps both of its original values, 200 'a' and 200 'p'.
    EXPECT_EQ(Get(first, kMemo), Text(200, 'a'));
    EXPECT_EQ(Get(first, kPacked), Text(200, 'p'));
    cursor_->CancelEdit();
  }
}

TEST_F(BlobPostingTest, TwoFieldsSwapTheirValuesByReference) {
  CreateDocs();
  Insert(1, Text(300, 'a'), Text(300, 'p'));
  std::vector<uint8_t> record = Edit(1);
  // read is a snapshot taken before either slot is overwritten. Because of it, the second copy
  // takes Memo's original reference and not the one just placed there.
  const std::vector<uint8_t> read = record;
  CopyReference(record, kMemo, read, kPacked);
  CopyReference(record, kPacked, read, kMemo);
  cursor_->ModifyRecord(record.data());
  Reopen();
  record = Edit(1);
  EXPECT_EQ(Get(record, kMemo), Text(300, 'p'));
  EXPECT_EQ(Get(record, kPacked), Text(300, 'a'));
}

TEST_F(BlobPostingTest, AHandleServesOnlyItsOwnFieldAndCursor) {
  CreateDocs();
  Insert(1, "one");
  // Both cursors fresh: each holds one value open, ours still to be posted.
  Reopen();
  AsOther([&] {
    std::vector<uint8_t> theirs = Edit(1);
    cursor_->OpenBlob(kMemo, theirs.data(), false, kRead, false);
    cursor_->CancelEdit();
  });
  // Put leaves record 2's memo open in our cursor, under a handle that only our cursor knows.
  std::vector<uint8_t> record = NewRecord(2);
  Put(record, kMemo, "mine");
  AsOther([&] {
    EXPECT_EQ(test::ErrorOf([&] { cursor_->GetBlobSize(kMemo, record.data(), false); }),
              TESSIL_INVALIDBLOBHANDLE);
    EXPECT_EQ(test::ErrorOf([&] { cursor_->InsertRecord(record.data()); }),
              TESSIL_INVALIDBLOBHANDLE);
  });
  // The memo's handle in the other field's slot.
  std::vector<uint8_t> crossed = NewRecord(3);
  // The memo's open handle is placed in Packed's slot. Both reading and posting through Packed
  // refuse it.
  CopyReference(crossed, kPacked, record, kMemo);
  EXPECT_EQ(test::ErrorOf([&] { cursor_->GetBlobSize(kPacked, crossed.data(), false); }),
            TESSIL_INVALIDBLOBHANDLE);
  EXPECT_EQ(test::ErrorOf([&] { cursor_->InsertRecord(crossed.data()); }),
            TESSIL_INVALIDBLOBHANDLE);
  // After the refusals, the record still posts with its own handle in its own field.
  cursor_->InsertRecord(record.data());
  EXPECT_EQ(MemoAfterReopening(2), "mine");
}

TEST_F(BlobPostingTest, EndingAnEditKeepsTheValuesPreparedForOtherRecords) {
  CreateDocs();
  Insert(1, "one");
  for (const bool post : {true, false}) {
    SCOPED_TRACE(post ? "posted" : "cancelled");
    // A new record, prepared but not yet inserted, its value closed.
    std::vector<uint8_t> prepared = NewRecord(post ? 2 : 3);
    Put(prepared, kMemo, "prepared");
    cursor_->CloseBlob(kMemo, prepared.data(), false);
    std::vector<uint8_t> record = Edit(1);
    Put(record, kMemo, post ? "posted" : "cancelled");
    if (post) {
      cursor_->ModifyRecord(record.data());
    } else {
      cursor_->CancelEdit();
    }
    // 8 is the length of "prepared", so the prepared value is still there after the edit is posted
    // or cancelled.
    EXPECT_EQ(cursor_->GetBlobSize(kMemo, prepared.data(), false), 8);
    cursor_->InsertRecord(prepared.data());
    EXPECT_EQ(Get(prepared, kMemo), "prepared");
  }
}

TEST_F(BlobPostingTest, AChainThatIsNotTheRecordsOwnIsNeverFreed) {
  CreateDocs();
  Insert(1, Text(300, 'a'));
  Insert(2, Text(300, 'b'));
  const std::string other_value = Text(300, 'b');
  struct TCase {
    const char* name;
    bool shared_by_fields;  // else: the memo names record 2's chain
    bool remove;            // delete the record, else empty both fields
    uint16_t error;
  };
  const TCase cases[] = {
      {"two fields share a chain, emptied", true, false, TESSIL_MEMOCORRUPT},
      {"two fields share a chain, deleted", true, true, TESSIL_MEMOCORRUPT},
      {"another record's chain, emptied", false, false, 0},
      {"another record's chain, deleted", false, true, 0},
  };
  // Case ids start at 3. Record 2 is never damaged and serves as the witness whose chain must
  // survive.
  int32_t id = 2;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Insert(++id, Text(300, 'c'));
    std::vector<uint8_t> damaged = Edit(id);
    cursor_->CancelEdit();
    if (c.shared_by_fields) {
      // Both fields of this record now name the same chain. Emptying or deleting the record is
      // refused with TESSIL_MEMOCORRUPT.
      CopyReference(damaged, kPacked, damaged, kMemo);
    } else {
      std::vector<uint8_t> second = Edit(2);
      cursor_->CancelEdit();
      // Record 2's chain under this record's change number.
      SetBlobLocation(cursor_->Field(kMemo), damaged.data(),
                      BlobLocation(cursor_->Field(kMemo), second.data()),
                      BlobChangeNumber(cursor_->Field(kMemo), damaged.data()));
    }
    // The damaged references are stored as they are, because a post through the cursor would
    // refuse them.
    Overwrite(damaged);
    // This snapshot lets a refused change be checked for having left the BLOB file byte for byte
    // unchanged.
    const std::string file = BlobFileBytes();
    std::vector<uint8_t> record = Edit(id);
    const auto change = [&] {
      if (c.remove) {
        cursor_->DeleteRecord(record.data());
        return;
      }
      SetFieldNull(cursor_->Field(kMemo), record.data());
      SetFieldNull(cursor_->Field(kPacked), record.data());
      cursor_->ModifyRecord(record.data());
    };
    EXPECT_EQ(test::ErrorOf(change), c.error);
    cursor_->CancelEdit();
    if (c.error != 0) {
      // On a refusal, no block was freed or rewritten.
      EXPECT_EQ(BlobFileBytes(), file);
    }
    // New values take free blocks; none of them is record 2's.
    Insert(100 + id, Text(600, 'n'));
    record = Edit(2);
    EXPECT_EQ(Get(record, kMemo), other_value);
    cursor_->CancelEdit();
  }
}

}  // namespace
}  // namespace tessil
