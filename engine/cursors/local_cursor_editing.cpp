// TLocalCursor: inserting, changing and deleting records, and the lock
// protocols around an edit.
//
// An edit runs inside the table's write bracket (which keeps other writers
// out and takes in their earlier changes) and holds the lock of the record
// it changes. The pessimistic protocol takes that lock when the edit begins
// (GetCurrentRecord with lock) and keeps it until the edit is posted or
// cancelled; the optimistic one takes it only while posting, after checking
// that the record still carries the RecordHash it had when the edit began.
//
// Edit states: none -> (GetCurrentRecord with lock) open on one record ->
// (ModifyRecord, CancelEdit, or deleting that record) none. An open edit
// remembers its record (edit_slot_) and the image read (lock_copy_); a post
// goes to that record wherever the cursor went since, and a post without an
// open edit to the current record. Beginning an edit of another record ends
// the open one, giving its lock back. A post that keeps its pessimistic lock
// (unlock off) ends the edit but not the lock, which CancelEdit or
// UnlockRecord give back.
//
// Every check (rules, RecordIDs, duplicate keys, locks, the hash) runs
// before anything changes; the record editor then changes all or nothing,
// and the changes reach the files in one journaled write. Once that write
// has succeeded the edit has: what follows (giving locks back, finding the
// cursor's place) cannot turn it into a failure. A failed edit keeps the
// open edit and its lock, so that the caller may correct it and post again.
//
// Invariants:
//  1. edit_lock_ is 0 or a record this cursor holds locked for its edits.
//  2. lock_copy_ is empty exactly when edit_slot_ is 0.
//  3. After an insert or a change the cursor stands on the written record,
//     at its new key.
#include <algorithm>
#include <cstring>
#include <exception>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_session.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/record_editor.h"
#include "engine/cursors/record_rules.h"
#include "engine/storage/record_prefix.h"

namespace tessil {
namespace {

// Runs a scope's exit step however the scope ends. A failure of the step is
// dropped: either an error is on its way already, which says more, or the
// edit's write has succeeded, which the step cannot take back.
template <typename Step>
class TOnExit {
 public:
  explicit TOnExit(Step step) : step_(std::move(step)) {}
  ~TOnExit() {
    try {
      step_();
    } catch (const std::exception&) {
    }
  }
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

 private:
  Step step_;
};

}  // namespace

void TLocalCursor::RequireWritable() const {
  if (Options().read_only) RaiseError(TESSIL_OSEACCES);
}

void TLocalCursor::InWriteBracket(const std::function<void()>& edit) {
  table_->BeginWrite();
  TOnExit end_write([this] { table_->EndWrite(); });
  // The write lock is held: the read bracket takes no lock of its own and
  // brings the cursor up to date with what the write bracket saw.
  TReadBracket bracket(*this);
  edit();
}

void TLocalCursor::RequireUnchanged(const uint8_t* expected, const uint8_t* stored) const {
  if (stored[kRecordStatusOffset] == kRecordDeleted ||
      std::memcmp(expected + kRecordHashOffset, stored + kRecordHashOffset, kRecordHashSize) != 0) {
    RaiseError(TESSIL_KEYORRECDELETED);
  }
}

void TLocalCursor::WriteBuffers(bool force, const TBufferFiles& files) {
  InWriteBracket([&] {
    table_->WriteChanges({.force_data_header = force && files.data,
                          .force_blob_header = force && files.blob,
                          .force_index_header = force && files.index});
  });
}

void TLocalCursor::FlushOSBuffers() {
  table_->FlushToDevice();
}

uint32_t TLocalCursor::CurrentSlot() const {
  // Before the first or after the last record the entry at hand is one the
  // caller was never shown as current.
  const uint32_t slot = CurrentRecordNumber();
  if (AtBeginning() || AtEnd() || slot == 0) RaiseError(TESSIL_NOCURRREC);
  return slot;
}

uint16_t TLocalCursor::GetCurrentRecord(uint8_t* record, bool lock) {
  if (!lock) return GetCurrentRecord(record);
  RequireWritable();
  TReadBracket bracket(*this);
  if (AtBeginning() || AtEnd()) return GetCurrentRecord(record);
  const uint32_t slot = CurrentRecordNumber();
  if (edit_lock_ != 0 && edit_lock_ != slot) CancelEdit();
  const bool pessimistic = table_->SessionSettings().lock_protocol == TLockProtocol::lpPessimistic;
  const bool lock_now = pessimistic && edit_lock_ != slot;
  if (lock_now) LockSlot(slot);
  try {
    std::vector<uint8_t> stored(RecordSize());
    table_->DataFile().ReadRecord(slot, stored.data());
    if (LocksRecords() && record != nullptr) RequireUnchanged(record, stored.data());
    current_ = stored;
  } catch (...) {
    if (lock_now) UnlockQuietly(slot);
    throw;
  }
  if (lock_now) edit_lock_ = slot;
  edit_slot_ = slot;
  lock_copy_ = current_;
  return Deliver(0, record);
}

void TLocalCursor::CancelEdit() {
  const uint32_t slot = edit_slot_;
  EndEdit(slot, false);
  EndBlobEdit(slot);
  if (edit_lock_ == 0) return;
  UnlockSlot(std::exchange(edit_lock_, 0));
}

void TLocalCursor::EndEdit(uint32_t slot, bool unlock) {
  if (edit_slot_ == slot) {
    edit_slot_ = 0;
    lock_copy_.clear();
  }
  if (unlock && slot != 0 && edit_lock_ == slot) UnlockQuietly(std::exchange(edit_lock_, 0));
}

void TLocalCursor::InitRecord(uint8_t* record) {
  std::fill_n(record, RecordSize(), 0);
  TRecordRules(table_->DataFile(), DisplayName()).FillDefaults(record);
}

void TLocalCursor::PrepareInsert(uint8_t* record, const TInsertOptions& options) {
  TDataFile& data = table_->DataFile();
  const TRecordRules rules(data, DisplayName());
  rules.GiveAutoIncrement(record, data.LastAutoIncValue(), options.keep_auto_increment);
  rules.Check(record);
  record[kRecordStatusOffset] = kRecordLive;
  StoreLE<uint32_t>(record + kRecordLinkOffset, 0);
  if (!options.keep_record_id || LoadLE<int32_t>(record + kRecordIDOffset) == 0) {
    StoreLE<int32_t>(record + kRecordIDOffset, data.NextRecordID());
  }
}

int64_t TLocalCursor::PostInsert(uint8_t* record, const TInsertOptions& options) {
  RequireWritable();
  uint32_t written = 0;
  InWriteBracket([&] {
    TDataFile& data = table_->DataFile();
    std::vector<uint8_t> prepared(record, record + RecordSize());
    PrepareInsert(prepared.data(), options);
    TRecordEditor editor(*table_, DisplayName());
    if (!options.skip_duplicate_check) {
      editor.CheckDuplicates(prepared.data());
      if (options.keep_record_id) editor.CheckRecordIDUnused(prepared.data());
    }
    const TBlobValues blobs = PendingBlobs(prepared.data());
    const uint32_t slot = data.RecordSlotFor();
    LockSlot(slot);
    TOnExit unlock([&] { UnlockSlot(slot); });
    editor.Insert(prepared.data(), !options.compute_hash || Options().no_free_chain, blobs);
    const TRecordRules rules(data, DisplayName());
    rules.RaiseLastAutoIncrement(prepared.data(), data);
    table_->WriteChanges({.force_data_header = true});
    // Written: the insert has succeeded, whatever follows.
    written = slot;
    if (const auto value = rules.AutoIncrementValue(prepared.data())) SetLastAutoIncrement(*value);
    ReturnPosted(prepared, record, slot);
    StandOnWritten(slot, prepared.data());
  });
  return written;
}

int64_t TLocalCursor::PostChange(uint8_t* record, const TModifyOptions& options) {
  RequireWritable();
  uint32_t written = 0;
  InWriteBracket([&] {
    TDataFile& data = table_->DataFile();
    // The record the open edit began on, wherever the cursor went since.
    const uint32_t slot = edit_slot_ != 0 ? edit_slot_ : CurrentSlot();
    std::vector<uint8_t> stored(RecordSize());
    data.ReadRecord(slot, stored.data());
    // The write bracket keeps writers out: what is checked now stays so.
    if (LocksRecords())
      RequireUnchanged(lock_copy_.empty() ? record : lock_copy_.data(), stored.data());
    const bool lock_now = edit_lock_ != slot;
    if (lock_now) LockSlot(slot);
    TOnExit unlock([&] {
      if (lock_now) UnlockSlot(slot);
    });
    std::vector<uint8_t> prepared(record, record + RecordSize());
    const TRecordRules rules(data, DisplayName());
    rules.Check(prepared.data());
    TRecordEditor editor(*table_, DisplayName());
    if (!options.skip_duplicate_check) editor.CheckDuplicates(prepared.data(), stored.data());
    const TBlobValues blobs = PendingBlobs(prepared.data());
    if (!lock_copy_.empty())
      KeepOthersBlobChanges(prepared.data(), lock_copy_.data(), stored.data());
    editor.Update(slot, stored.data(), prepared.data(), Options().no_free_chain, blobs);
    rules.RaiseLastAutoIncrement(prepared.data(), data);
    table_->WriteChanges({.force_data_header = true});
    // Written: the change has succeeded, whatever follows.
    written = slot;
    ReturnPosted(prepared, record, slot);
    EndEdit(slot, options.unlock);
    StandOnWritten(slot, prepared.data());
  });
  return written;
}

int64_t TLocalCursor::PostDelete(const uint8_t* record, bool resync) {
  RequireWritable();
  uint32_t written = 0;
  InWriteBracket([&] {
    const uint32_t slot = CurrentSlot();
    TDataFile& data = table_->DataFile();
    std::vector<uint8_t> stored(RecordSize());
    data.ReadRecord(slot, stored.data());
    if (LocksRecords() && record != nullptr) RequireUnchanged(record, stored.data());
    const bool lock_now = edit_lock_ != slot;
    if (lock_now) LockSlot(slot);
    TOnExit unlock([&] {
      if (lock_now) UnlockSlot(slot);
    });
    TRecordEditor(*table_, DisplayName()).Delete(slot, Options().no_free_chain);
    table_->WriteChanges({.force_data_header = true});
    // Written: the delete has succeeded, whatever follows.
    written = slot;
    EndEdit(slot, true);
    stored[kRecordStatusOffset] = kRecordDeleted;
    current_ = stored;
    NoteWritten(slot, nullptr);
    // Nobody else wrote meanwhile (the write bracket kept them out): the
    // bitmaps are right, and the next read need not build them anew; only
    // the place is to be found again.
    RememberChangeCounts();
    if (!resync) return;
    try {
      SyncWithTable();
    } catch (const std::exception&) {
      // The next operation finds the place again.
    }
  });
  return written;
}

}  // namespace tessil
