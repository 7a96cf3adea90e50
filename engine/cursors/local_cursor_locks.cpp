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
  const bool bracket_stays = !table_->SessionSettings().strict_change_detection &&
                             !locks.HoldsTableLock() && !locks.RetainsRecordLock(slot);
  const bool changed = locks.LockRecord(slot);
  if (bracket_stays) table_->EndRead();
  if (changed || ChangeCountsMoved()) SyncWithTable();
}

void TLocalCursor::UnlockSlot(uint32_t slot) {
  if (LocksRecords()) table_->Locks().UnlockRecord(slot);
}

void TLocalCursor::LockRecord(uint32_t record) {
  TReadBracket bracket(*this);
  LockSlot(record != 0 ? record : CurrentRecordNumber());
}

void TLocalCursor::UnlockRecord(uint32_t record) {
  UnlockSlot(record);
  if (record == edit_lock_) edit_lock_ = 0;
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
