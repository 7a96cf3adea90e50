/*
 * Takes and gives back one table's read, write and transaction locks as byte ranges of its
 * folder's lock file, keeping flags_ in step with the bytes held. A read lock is one random byte
 * of the slot's region, or for an unlisted slot 0 the owner's list read lock. A write lock is the
 * whole region, optionally after the transaction byte, and a transaction lock is that byte alone.
 * Failures raise through the engine with the folder and table names. Releases clear the flag
 * before unlocking, so a refused unlock still leaves the flag off.
 */
#include "engine/locking/data_table_locks.h"

#include <utility>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/locking/data_directory_locks.h"
#include "engine/locking/lock_layout.h"
#include "engine/locking/lock_retry.h"
#include "engine/locking/range_lock_guard.h"

namespace tessil {

TDataTableLocks::TDataTableLocks(TDataDirectoryLocks& owner, int32_t slot, std::string table_name)
    : owner_(owner), slot_(slot), table_name_(std::move(table_name)) {}

bool TDataTableLocks::ReadLock() {
  if (owner_.LockingDisabled() || HoldsAny()) return false;
  if (slot_ == 0) {
    // Returns 0 when a writer has listed the name since, having moved slot_ to the listed slot;
    // the code below then locks a byte of that slot's region instead.
    read_byte_ = owner_.LockListWhileUnlisted(*this);
    if (read_byte_ != 0) {
      SetFlag(TLockFlag::kRead, true);
      return true;
    }
  }
  const int64_t region = owner_.Layout().TableRegion(slot_);
  // Returns 0 when no byte could be got; otherwise ReadByte turns the returned position into the
  // byte's offset in the file.
  const uint32_t slot = TLockRetry::ForTableReads().LockRandomByte(LockFile(), region);
  if (slot == 0) Raise(TESSIL_READLOCK);
  read_byte_ = TLockLayout::ReadByte(region, slot);
  SetFlag(TLockFlag::kRead, true);
  return true;
}

void TDataTableLocks::ReadUnlock() {
  if (Holds(TLockFlag::kRead) && !Release(TLockFlag::kRead, read_byte_, 1)) {
    Raise(TESSIL_READUNLOCK);
  }
}

bool TDataTableLocks::WriteLock(bool with_trans) {
  if (WritesRefused() || Holds(TLockFlag::kWrite)) return false;
  const TLockLayout& layout = owner_.Layout();
  const TLockRetry retry = TLockRetry::ForTableWrites();
  TRangeLockGuard trans;
  if (with_trans && !Holds(TLockFlag::kTrans)) {
    // A table inside another process's transaction keeps this writer waiting
    // here, with the write lock's patience.
    const int64_t byte = layout.TransactionByte(slot_);
    // If the region lock below fails, Raise throws before Keep and the guard gives this byte back,
    // so a failed call holds nothing it took.
    if (!retry.LockRegion(LockFile(), byte, 1)) Raise(TESSIL_WRITELOCK);
    trans = TRangeLockGuard(LockFile(), byte, 1);
  }
  const int64_t region = layout.TableRegion(slot_);
  if (!retry.LockRegion(LockFile(), region, TLockLayout::kRegionSize)) Raise(TESSIL_WRITELOCK);
  // The guard holds nothing when `with_trans` is false or the byte was already held, so kTrans is
  // set only for a byte taken here.
  if (trans.Holds()) {
    trans.Keep();
    SetFlag(TLockFlag::kTrans, true);
  }
  SetFlag(TLockFlag::kWrite, true);
  return true;
}

void TDataTableLocks::WriteUnlock(bool with_trans) {
  // Both are given back even when the first unlock is refused.
  bool released = !Holds(TLockFlag::kWrite) || ReleaseWrite();
  // ReleaseTrans runs before `released` is checked, so the byte is given back even after a refused
  // write unlock.
  if (with_trans && HoldsOwnTrans()) released = ReleaseTrans() && released;
  if (!released) Raise(TESSIL_WRITEUNLOCK);
}

bool TDataTableLocks::TransLock() {
  if (WritesRefused() || Holds(TLockFlag::kTrans)) return false;
  const int64_t byte = owner_.Layout().TransactionByte(slot_);
  if (!TLockRetry::ForTransactions().LockRegion(LockFile(), byte, 1)) Raise(TESSIL_TRANSLOCK);
  SetFlag(TLockFlag::kTrans, true);
  return true;
}

void TDataTableLocks::TransUnlock() {
  if (HoldsOwnTrans() && !ReleaseTrans()) Raise(TESSIL_TRANSUNLOCK);
}

bool TDataTableLocks::HoldsOwnTrans() const {
  // AppendEntry sets kTrans on every slot while the database-wide lock is held, so such a flag is
  // not this slot's to release.
  return Holds(TLockFlag::kTrans) && !owner_.transactions_.held;
}

void TDataTableLocks::SetFlag(TLockFlag flag, bool set) {
  const auto bit = static_cast<uint8_t>(flag);
  flags_ = static_cast<uint8_t>(set ? flags_ | bit : flags_ & ~bit);
}

bool TDataTableLocks::Release(TLockFlag flag, int64_t offset, int64_t length) {
  // Cleared first: a refused unlock still counts as released here, so a later lock call may try
  // again.
  SetFlag(flag, false);
  return LockFile().SetRangeLock(false, length, offset);
}

bool TDataTableLocks::ReleaseWrite() {
  return Release(TLockFlag::kWrite, owner_.Layout().TableRegion(slot_), TLockLayout::kRegionSize);
}

bool TDataTableLocks::ReleaseTrans() {
  return Release(TLockFlag::kTrans, owner_.Layout().TransactionByte(slot_), 1);
}

void TDataTableLocks::ReleaseAll() {
  // Results are ignored: the owner is closing and no flag stays set either way.
  if (Holds(TLockFlag::kRead)) Release(TLockFlag::kRead, read_byte_, 1);
  if (Holds(TLockFlag::kWrite)) ReleaseWrite();
  if (Holds(TLockFlag::kTrans)) ReleaseTrans();
}

bool TDataTableLocks::WritesRefused() const {
  return owner_.ReadOnly() || slot_ == 0;
}

TEngineFile& TDataTableLocks::LockFile() const {
  return owner_.lock_file_;
}

void TDataTableLocks::Raise(uint16_t code) const {
  TDataEngine::Instance().RaiseError(code,
                                     {.database = owner_.DisplayName(), .table = table_name_});
}

}  // namespace tessil
