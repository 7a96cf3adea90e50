// TLocalCursor: record, table and semaphore locks. Nobody else can reach an
// exclusive table or one only readable on disk, so those take no locks.
// Taking a lock may reveal another user's change: the cursor then takes it
// in before the caller looks at the record.
#include "consts/error_codes.h"
#include "engine/cursors/local_cursor.h"

namespace tessil {

void TLocalCursor::LockSlot(uint32_t slot) {
  if (!LocksRecords()) return;
  TDataFileLocks& locks = table_->Locks();
  // Without strict change detection the lock is taken under a read bracket
  // that stays open on success (see TDataFileLocks::LockRecord).
  const bool bracket_stays =
      !table_->SessionSettings().strict_change_detection && locks.TakesRecordByte(slot);
  const bool changed = locks.LockRecord(slot);
  try {
    if (bracket_stays) table_->EndRead();
    if (changed || ChangeCountsMoved()) SyncWithTable();
  } catch (...) {
    // A lock whose taking failed is one nobody would give back.
    UnlockQuietly(slot);
    throw;
  }
}

void TLocalCursor::UnlockSlot(uint32_t slot) {
  if (LocksRecords()) table_->Locks().UnlockRecord(slot);
}

void TLocalCursor::UnlockQuietly(uint32_t slot) {
  try {
    UnlockSlot(slot);
  } catch (const std::exception&) {
    // Not held here any more either way; the caller's own outcome says more.
  }
}

void TLocalCursor::LockRecord(uint32_t record) {
  TReadBracket bracket(*this);
  LockSlot(record != 0 ? record : CurrentRecordNumber());
}

void TLocalCursor::UnlockRecord(uint32_t record) {
  // Not held afterwards, even when the unlock is refused.
  if (record == edit_lock_) edit_lock_ = 0;
  UnlockSlot(record);
}

void TLocalCursor::LockTable() {
  if (!LocksRecords()) return;
  TReadBracket bracket(*this);
  if (table_->Locks().LockTable() || ChangeCountsMoved()) SyncWithTable();
}

void TLocalCursor::UnlockTable() {
  if (LocksRecords()) table_->Locks().UnlockTable();
}

bool TLocalCursor::LockSemaphore(int32_t number) {
  return table_->Locks().LockSemaphore(number);
}

bool TLocalCursor::UnlockSemaphore(int32_t number) {
  return table_->Locks().UnlockSemaphore(number);
}

}  // namespace tessil
