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
// Every check (rules, duplicate keys, locks, the hash) runs before anything
// changes; the record editor then writes all or nothing, and the changes
// reach the files in one journaled write. A failed edit keeps the lock copy
// and a pessimistic lock, so that the caller may correct it and post again.
#include <algorithm>
#include <cstring>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_session.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/record_editor.h"
#include "engine/cursors/record_rules.h"
#include "engine/storage/record_prefix.h"

namespace tessil {
namespace {

// Runs a scope's exit step however the scope ends.
template <typename Step>
class TOnExit {
 public:
  explicit TOnExit(Step step) : step_(std::move(step)) {}
  ~TOnExit() noexcept(false) {
    // A failure of the exit step must not hide the one already on its way.
    if (std::uncaught_exceptions() > exceptions_) {
      try {
        step_();
      } catch (const std::exception&) {
      }
      return;
    }
    step_();
  }
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

 private:
  Step step_;
  int exceptions_ = std::uncaught_exceptions();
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

uint16_t TLocalCursor::GetCurrentRecord(uint8_t* record, bool lock) {
  if (!lock) return GetCurrentRecord(record);
  RequireWritable();
  TReadBracket bracket(*this);
  if (AtBeginning() || AtEnd()) return GetCurrentRecord(record);
  const uint32_t slot = CurrentRecordNumber();
  const bool pessimistic = table_->SessionSettings().lock_protocol == TLockProtocol::lpPessimistic;
  const bool lock_now = pessimistic && edit_lock_ != slot;
  if (lock_now) LockSlot(slot);
  try {
    std::vector<uint8_t> stored(RecordSize());
    table_->DataFile().ReadRecord(slot, stored.data());
    if (LocksRecords() && record != nullptr) RequireUnchanged(record, stored.data());
    current_ = stored;
  } catch (...) {
    if (lock_now) UnlockSlot(slot);
    throw;
  }
  if (lock_now) edit_lock_ = slot;
  lock_copy_ = current_;
  return Deliver(0, record);
}

void TLocalCursor::CancelEdit() {
  lock_copy_.clear();
  if (edit_lock_ == 0) return;
  UnlockSlot(std::exchange(edit_lock_, 0));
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

void TLocalCursor::InsertRecord(uint8_t* record, const TInsertOptions& options) {
  RequireWritable();
  lock_copy_.clear();
  InWriteBracket([&] {
    TDataFile& data = table_->DataFile();
    std::vector<uint8_t> prepared(record, record + RecordSize());
    PrepareInsert(prepared.data(), options);
    TRecordEditor editor(*table_, DisplayName());
    if (!options.skip_duplicate_check) editor.CheckDuplicates(prepared.data());
    const uint32_t slot = data.RecordSlotFor();
    LockSlot(slot);
    TOnExit unlock([&] { UnlockSlot(slot); });
    editor.Insert(prepared.data(), !options.compute_hash || Options().no_free_chain);
    TRecordRules(data, DisplayName()).RaiseLastAutoIncrement(prepared.data(), data);
    table_->WriteChanges({.force_data_header = true});
    std::copy(prepared.begin(), prepared.end(), record);
    AfterEdit(options.resync, slot, prepared.data());
  });
}

void TLocalCursor::ModifyRecord(uint8_t* record, const TModifyOptions& options) {
  RequireWritable();
  InWriteBracket([&] {
    const uint32_t slot = edit_lock_ != 0 ? edit_lock_ : CurrentRecordNumber();
    if (slot == 0) RaiseError(TESSIL_NOCURRREC);
    std::vector<uint8_t> stored(RecordSize());
    table_->DataFile().ReadRecord(slot, stored.data());
    // The write bracket keeps writers out: what is checked now stays so.
    if (LocksRecords())
      RequireUnchanged(lock_copy_.empty() ? record : lock_copy_.data(), stored.data());
    const bool lock_now = edit_lock_ != slot;
    if (lock_now) LockSlot(slot);
    TOnExit unlock([&] {
      if (lock_now) UnlockSlot(slot);
    });
    std::vector<uint8_t> prepared(record, record + RecordSize());
    TRecordRules(table_->DataFile(), DisplayName()).Check(prepared.data());
    TRecordEditor editor(*table_, DisplayName());
    if (!options.skip_duplicate_check) editor.CheckDuplicates(prepared.data(), stored.data());
    editor.Update(slot, stored.data(), prepared.data(), Options().no_free_chain);
    table_->WriteChanges({.force_data_header = true});
    std::copy(prepared.begin(), prepared.end(), record);
    if (!lock_now && options.unlock) CancelEdit();
    lock_copy_ = edit_lock_ != 0 ? prepared : std::vector<uint8_t>();
    AfterEdit(options.resync, slot, prepared.data());
  });
}

void TLocalCursor::DeleteRecord(const uint8_t* record, bool resync) {
  RequireWritable();
  InWriteBracket([&] {
    const uint32_t slot = CurrentRecordNumber();
    if (slot == 0) RaiseError(TESSIL_NOCURRREC);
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
    if (!lock_now) CancelEdit();
    lock_copy_.clear();
    data.ReadRecord(slot, current_.data());
    if (resync) SyncWithTable();
  });
}

void TLocalCursor::AfterEdit(bool resync, uint32_t slot, const uint8_t* record) {
  // Without resync the moved change counters make the next read take the
  // change in.
  if (resync) StandOnWritten(slot, record);
}

void TLocalCursor::StandOnWritten(uint32_t slot, const uint8_t* record) {
  RememberChangeCounts();
  ComputeRangeOrdinals();
  between_ = false;
  if (InNaturalOrder()) {
    physical_ = slot;
    SetFlags(false, false);
  } else if (Keys().FullText() || !SeekKey(BuildKey(record).data(), false)) {
    // Outside the range (or not in this index by itself): the cursor finds
    // its place as after any change.
    Reposition();
    return;
  }
  ReadCurrent(TReadDirection::kNone);
}

}  // namespace tessil
