// TDataFileLocks: the record locks, the table lock and the semaphores that one
// shared open table holds on its data file.
//
// What it owns: the records this table object has locked, the records whose
// locks are retained until the running transaction ends, the semaphores it
// holds, and the table-locked and table-lock-retained flags. The data file
// and the owner (TTableLockOwner) belong to the caller and outlive it.
//
// Lock protocol: record n is the byte B - n of the data file, the table lock
// all M record bytes, semaphore k the byte B - M - k (TLockLayout). Requests
// retry with the session's LockRetryCount and LockWaitTime. Inside a
// transaction an unlock only moves the lock to the retained set: other
// processes stay out until the transaction ends (ReleaseRetainedLocks).
//
// Many locks inside one transaction: the OS keeps a file's locks in a list
// that every lock request walks, so a transaction that locks records all
// over a big table would pay more for each further lock. Once it holds
// kEscalateAt record bytes, the bytes of every record are taken as one lock
// instead (escalated), which takes in those already held without a moment
// free. From then on record locks are kept in the sets only, and every
// unlock is retained; the end of the transaction gives the bytes back but
// those of records still locked. Other processes can then lock no record of
// the table until the transaction ends; readers never look at record bytes.
// When another user holds a record byte the escalation is refused and tried
// again at twice the count.
//
// Invariants:
//  1. A record is in at most one of the two sets, and is in one exactly while
//     this object holds its byte (its own, or the escalated lock's).
//  2. While the table lock is held or retained, no record lock is taken.
//  3. Only bytes this object holds are ever unlocked: the data file's locks
//     are shared by every session of the process.
//  4. Escalated only inside a transaction, and then the retained set is not
//     empty, so the table lock is refused as for any held record.
#pragma once

#include <bitset>
#include <cstdint>
#include <unordered_set>

#include "engine/files/engine_file.h"
#include "engine/locking/lock_layout.h"
#include "engine/locking/table_lock_owner.h"

namespace tessil {

class TDataFileLocks {
 public:
  // Record bytes held in one transaction before they are taken as one lock.
  static constexpr size_t kEscalateAt = 64;

  // Requires an active engine; `data_file` must be open whenever a lock is
  // asked for.
  TDataFileLocks(TEngineFile& data_file, TTableLockOwner& owner);
  TDataFileLocks(const TDataFileLocks&) = delete;
  TDataFileLocks& operator=(const TDataFileLocks&) = delete;

  // Locks record `record`; nothing while the table lock is held. Returns
  // whether the table had changed (seen by the read bracket each try takes
  // when StrictChangeDetection is off; on success that bracket stays open for
  // the caller to end). Raises 10258 (TESSIL_RECLOCKFAILED) for record 0, a
  // record beyond the record limit or already locked here, or when the retries
  // run out.
  bool LockRecord(uint32_t record);
  // Unlocks `record`, or retains it inside a transaction. Raises 10242
  // (TESSIL_UNLOCKFAILED) when it is neither locked nor retained here (and no
  // table lock covers it) or the unlock is refused.
  void UnlockRecord(uint32_t record);
  // UnlockRecord for every retained record, or for every locked and retained
  // one.
  void UnlockAllRecords(bool retained_only);
  // Locks every record byte; returns whether the table had changed. Raises
  // 10241 (TESSIL_LOCKED) when the table lock is already held, any record is
  // locked or retained here, or the retries run out.
  bool LockTable();
  // Unlocks the table, or retains it inside a transaction. Raises 10242 when
  // it is not held or the unlock is refused.
  void UnlockTable();
  bool HoldsTableLock() const { return table_locked_ || table_lock_retained_; }
  // Whether `record` is locked here, or retained until the transaction ends.
  bool HoldsRecordLock(uint32_t record) const { return locked_.contains(record); }
  bool RetainsRecordLock(uint32_t record) const { return retained_.contains(record); }
  // Whether LockRecord(record) would take a byte (under the read bracket of
  // its tries) rather than find it covered already.
  bool TakesRecordByte(uint32_t record) const {
    return !HoldsTableLock() && !escalated_ && !retained_.contains(record);
  }
  // Whether every record byte is held as one lock for the transaction.
  bool Escalated() const { return escalated_; }
  // Locks semaphore `k` (1 to 1,024); false when `k` is out of range (no file
  // is touched), already held here, or the retries run out.
  bool LockSemaphore(int32_t k);
  // False when `k` is out of range, not held here or the unlock is refused.
  bool UnlockSemaphore(int32_t k);
  // At the end of a transaction: the retained record locks and table lock.
  void ReleaseRetainedLocks();
  // When the table closes: every lock held, refusals ignored (nothing is held
  // afterwards either way).
  void ReleaseAll();

 private:
  // Takes the byte of `record` with the session's retries; see LockRecord.
  bool AcquireRecordByte(uint32_t record);
  // Inside a transaction holding at least the next count to try: takes the
  // bytes of every record as one lock, taking in those held.
  void EscalateWhenMany();
  // Gives the escalated lock back but for the bytes of records still locked.
  void ReleaseEscalation();
  bool UnlockRange(int64_t offset, int64_t length);
  [[noreturn]] void Raise(uint16_t code) const;

  TEngineFile& file_;
  TTableLockOwner& owner_;
  const TLockLayout layout_;
  // Hash sets: a transaction of many edits holds a record in one of them
  // for each, and every edit moves its record from one to the other twice.
  std::unordered_set<uint32_t> locked_;
  std::unordered_set<uint32_t> retained_;
  std::bitset<TLockLayout::kSemaphoreCount + 1> semaphores_;
  bool table_locked_ = false;
  bool table_lock_retained_ = false;
  bool escalated_ = false;
  size_t next_escalation_ = kEscalateAt;
};

}  // namespace tessil
