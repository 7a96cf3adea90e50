#include "engine/locking/data_file_locks.h"

#include <new>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/locking/data_table_locks.h"
#include "engine/locking/lock_retry.h"
#include "engine/locking/range_lock_guard.h"

namespace tessil {
namespace {

// Puts `record` into `to` (where it may be already), taking it out of
// `from`: a transaction moves every record it edits from one set to the
// other, and the node moves along instead of being freed and made again.
void MoveRecord(std::unordered_set<uint32_t>& from, std::unordered_set<uint32_t>& to,
                uint32_t record) {
  std::unordered_set<uint32_t>::node_type node = from.extract(record);
  if (node.empty()) {
    to.insert(record);
  } else {
    to.insert(std::move(node));
  }
}

}  // namespace

TDataFileLocks::TDataFileLocks(TEngineFile& data_file, TTableLockOwner& owner)
    : file_(data_file), owner_(owner), layout_(TLockLayout::OfEngine()) {}

bool TDataFileLocks::LockRecord(uint32_t record) {
  if (HoldsTableLock()) return false;
  if (record == 0 || record > layout_.RecordLimit() || locked_.contains(record)) {
    Raise(TESSIL_RECLOCKFAILED);
  }
  bool changed = false;
  TRangeLockGuard byte;
  // A retained lock still holds its byte from earlier in the transaction,
  // and the escalated lock every byte.
  if (TakesRecordByte(record)) {
    changed = AcquireRecordByte(record);
    byte = TRangeLockGuard(file_, layout_.RecordByte(record), 1);
  }
  MoveRecord(retained_, locked_, record);
  byte.Keep();
  EscalateWhenMany();
  return changed;
}

void TDataFileLocks::EscalateWhenMany() {
  if (escalated_ || !owner_.InTransaction() ||
      locked_.size() + retained_.size() < next_escalation_) {
    return;
  }
  // Refused while another user holds a record: the held bytes stay as they
  // are. The record just locked is held either way, so nothing may escape.
  try {
    std::vector<int64_t> held;
    held.reserve(locked_.size() + retained_.size());
    for (const std::unordered_set<uint32_t>* records : {&locked_, &retained_}) {
      for (const uint32_t record : *records)
        held.push_back(layout_.RecordByte(record));
    }
    escalated_ = file_.AbsorbRangeLocks(layout_.RecordLimit(), layout_.TableLockStart(), held);
  } catch (const std::bad_alloc&) {
    escalated_ = false;
  }
  if (!escalated_) next_escalation_ *= 2;
}

void TDataFileLocks::ReleaseEscalation() {
  std::vector<int64_t> kept;
  for (const uint32_t record : locked_)
    kept.push_back(layout_.RecordByte(record));
  escalated_ = false;
  next_escalation_ = kEscalateAt;
  retained_.clear();
  if (!file_.UnlockRangeExcept(layout_.RecordLimit(), layout_.TableLockStart(), kept)) {
    Raise(TESSIL_UNLOCKFAILED);
  }
}

bool TDataFileLocks::AcquireRecordByte(uint32_t record) {
  const TSessionSettings& settings = owner_.SessionSettings();
  // Without strict change detection nothing else notices another process's
  // change before the record is used: each try runs under the read bracket,
  // which does. A failed try leaves the bracket so that the writer holding
  // the record can finish.
  const bool bracket = !settings.strict_change_detection;
  bool changed = false;
  const bool locked = TLockRetry::ForSession(settings).Run([&] {
    if (bracket) changed = owner_.BeginRead() || changed;
    if (file_.SetRangeLock(true, 1, layout_.RecordByte(record))) return true;
    if (bracket) owner_.EndRead();
    return false;
  });
  if (!locked) Raise(TESSIL_RECLOCKFAILED);
  return changed;
}

void TDataFileLocks::UnlockRecord(uint32_t record) {
  const bool locked = locked_.contains(record);
  if (!locked && !retained_.contains(record)) {
    // LockRecord took nothing for it under the table lock.
    if (HoldsTableLock()) return;
    Raise(TESSIL_UNLOCKFAILED);
  }
  // The escalated lock is given back as a whole when the transaction ends.
  if (owner_.InTransaction() || escalated_) {
    MoveRecord(locked_, retained_, record);
    return;
  }
  locked_.erase(record);
  retained_.erase(record);
  if (!UnlockRange(layout_.RecordByte(record), 1)) Raise(TESSIL_UNLOCKFAILED);
}

void TDataFileLocks::UnlockAllRecords(bool retained_only) {
  std::vector<uint32_t> records(retained_.begin(), retained_.end());
  if (!retained_only) records.insert(records.end(), locked_.begin(), locked_.end());
  for (const uint32_t record : records)
    UnlockRecord(record);
}

bool TDataFileLocks::LockTable() {
  if (table_locked_ || !locked_.empty() || !retained_.empty()) Raise(TESSIL_LOCKED);
  const int64_t start = layout_.TableLockStart();
  const int64_t length = layout_.RecordLimit();
  TRangeLockGuard region;
  if (!table_lock_retained_) {
    if (!TLockRetry::ForSession(owner_.SessionSettings()).LockRegion(file_, start, length)) {
      Raise(TESSIL_LOCKED);
    }
    region = TRangeLockGuard(file_, start, length);
  }
  // Holding none of the lock-file locks, this process has not looked at the
  // table's change counter yet.
  const TDataTableLocks* slot = owner_.LockSlot();
  const bool changed = slot != nullptr && !slot->HoldsAny() && owner_.TablesChanged();
  table_locked_ = true;
  table_lock_retained_ = false;
  region.Keep();
  return changed;
}

void TDataFileLocks::UnlockTable() {
  if (!HoldsTableLock()) Raise(TESSIL_UNLOCKFAILED);
  if (owner_.InTransaction()) {
    table_locked_ = false;
    table_lock_retained_ = true;
    return;
  }
  table_locked_ = false;
  table_lock_retained_ = false;
  if (!UnlockRange(layout_.TableLockStart(), layout_.RecordLimit())) Raise(TESSIL_UNLOCKFAILED);
}

bool TDataFileLocks::LockSemaphore(int32_t k) {
  if (k < 1 || k > TLockLayout::kSemaphoreCount || semaphores_.test(k)) return false;
  const TLockRetry retry = TLockRetry::ForSession(owner_.SessionSettings());
  if (!retry.LockRegion(file_, layout_.SemaphoreByte(k), 1)) return false;
  semaphores_.set(k);
  return true;
}

bool TDataFileLocks::UnlockSemaphore(int32_t k) {
  if (k < 1 || k > TLockLayout::kSemaphoreCount || !semaphores_.test(k)) return false;
  semaphores_.reset(k);
  return UnlockRange(layout_.SemaphoreByte(k), 1);
}

void TDataFileLocks::ReleaseRetainedLocks() {
  if (escalated_) {
    ReleaseEscalation();
  } else {
    UnlockAllRecords(true);
  }
  if (table_lock_retained_) UnlockTable();
}

void TDataFileLocks::ReleaseAll() {
  if (escalated_) {
    UnlockRange(layout_.TableLockStart(), layout_.RecordLimit());
  } else {
    for (const std::unordered_set<uint32_t>* records : {&locked_, &retained_}) {
      for (const uint32_t record : *records)
        UnlockRange(layout_.RecordByte(record), 1);
    }
  }
  escalated_ = false;
  next_escalation_ = kEscalateAt;
  locked_.clear();
  retained_.clear();
  if (HoldsTableLock()) UnlockRange(layout_.TableLockStart(), layout_.RecordLimit());
  table_locked_ = false;
  table_lock_retained_ = false;
  for (int32_t k = 1; k <= TLockLayout::kSemaphoreCount; ++k) {
    if (semaphores_.test(k)) UnlockRange(layout_.SemaphoreByte(k), 1);
  }
  semaphores_.reset();
}

bool TDataFileLocks::UnlockRange(int64_t offset, int64_t length) {
  return file_.SetRangeLock(false, length, offset);
}

void TDataFileLocks::Raise(uint16_t code) const {
  TDataEngine::Instance().RaiseError(code, {.table = owner_.DisplayName()});
}

}  // namespace tessil
