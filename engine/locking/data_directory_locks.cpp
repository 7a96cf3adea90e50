/*
 * Manages the lock file of a database folder. It opens or creates the file, reads or builds the
 * table list under the list's read and write locks, and holds the two database-wide locks over the
 * transaction bytes and the table regions. A lock file that cannot be opened turns locking off
 * instead of raising. Refused locks and unlocks raise engine errors naming the database through
 * Raise. The destructor gives back every database-wide and per-table lock still held.
 */
#include "engine/locking/data_directory_locks.h"

#include <utility>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"

namespace tessil {

void TListLock::Release() {
  // Raises the error chosen when the lock was made: the read-unlock or the write-unlock code.
  if (!range_.Release()) owner_->Raise(unlock_error_);
}

int64_t TListLock::Keep() {
  const int64_t offset = range_.Offset();
  range_.Keep();
  return offset;
}

TDataDirectoryLocks::TDataDirectoryLocks(const std::string& folder, bool in_memory,
                                         std::string display_name)
    : display_name_(std::move(display_name)),
      layout_(TLockLayout::OfEngine()),
      transactions_{layout_.DatabaseTransactionStart(), TLockLayout::kReservedSlots,
                    TLockFlag::kTrans},
      regions_{layout_.DatabaseRegionStart(), TLockLayout::kDatabaseRegionSize, TLockFlag::kWrite} {
  lock_file_.SetFileName(folder + TDataEngine::Instance().settings.lock_file_name);
  lock_file_.SetInMemory(in_memory);
}

TDataDirectoryLocks::~TDataDirectoryLocks() {
  // Uses DropDatabaseLock rather than UnlockDatabase, so a refused unlock does not raise from the
  // destructor.
  for (TDatabaseLock* lock : {&transactions_, &regions_}) {
    if (lock->held) DropDatabaseLock(*lock);
  }
  for (const auto* entries : {&entries_, &unlisted_}) {
    for (const auto& entry : *entries)
      entry->ReleaseAll();
  }
}

void TDataDirectoryLocks::OpenLockFile(TFolderTables tables) {
  tables_ = std::move(tables);
  OpenOrCreateLockFile();
  // With locking disabled, no list is read; the list lives only in memory.
  if (locking_disabled_) return;
  // A list not written yet is being made, or its maker died first: whoever
  // gets the write lock builds it, the others wait and look again.
  if (!TLockRetry::ForLockFile().Run([this] { return ReadOrBuildTableList(); })) {
    Raise(TESSIL_LOCKWRITELOCK);
  }
}

bool TDataDirectoryLocks::ReadOrBuildTableList() {
  TListLock read = LockListForReading();
  const bool written = ReadTableList();
  // Let go before the write lock is tried, because that lock covers the whole region holding this
  // byte.
  read.Release();
  // A process that may only read the file sees an empty list until one that
  // may write it comes by.
  if (written || read_only_) return true;
  TListLock write = TryLockListForWriting();
  // False makes the retry loop wait and call again while another process builds the list.
  if (!write.Holds()) return false;
  // Read again under the write lock: another writer may have built the list between the read
  // lock's release and now.
  if (!ReadTableList()) BuildTableList();
  write.Release();
  return true;
}

void TDataDirectoryLocks::OpenOrCreateLockFile() {
  // Never created exclusively, and never emptied: an opener that comes in
  // between would take a file still empty for a damaged one, and a file
  // emptied after another process wrote it would lose its slots.
  lock_file_.Options() = {.hidden_attribute = true, .create_missing = true};
  try {
    lock_file_.Open();
  } catch (const ETESSILEngineError&) {
    // An open failure is not raised; every later lock operation succeeds at once without a file.
    locking_disabled_ = true;
    return;
  }
  read_only_ = lock_file_.Options().read_only;
}

TListLock TDataDirectoryLocks::LockListForReading() {
  if (locking_disabled_) return {};
  const int64_t region = layout_.LockFileRegion();
  // A random byte lets readers in different processes mostly take different bytes; 0 means every
  // try was refused.
  const uint32_t slot = TLockRetry::ForLockFile().LockRandomByte(lock_file_, region);
  if (slot == 0) Raise(TESSIL_LOCKREADLOCK);
  return TListLock(*this, TRangeLockGuard(lock_file_, TLockLayout::ReadByte(region, slot), 1),
                   TESSIL_LOCKREADUNLOCK);
}

TListLock TDataDirectoryLocks::LockListForWriting() {
  if (locking_disabled_) return {};
  TListLock lock;
  // Each try stores its result in `lock`, so the one returned is the try that held.
  if (!TLockRetry::ForLockFile().Run([&] { return (lock = TryLockListForWriting()).Holds(); })) {
    Raise(TESSIL_LOCKWRITELOCK);
  }
  return lock;
}

TListLock TDataDirectoryLocks::TryLockListForWriting() {
  const int64_t region = layout_.LockFileRegion();
  if (!lock_file_.SetRangeLock(true, TLockLayout::kRegionSize, region)) return {};
  return TListLock(*this, TRangeLockGuard(lock_file_, region, TLockLayout::kRegionSize),
                   TESSIL_LOCKWRITEUNLOCK);
}

void TDataDirectoryLocks::LockDatabaseTransactions() {
  LockDatabase(transactions_, TLockRetry::ForTransactions());
}

void TDataDirectoryLocks::UnlockDatabaseTransactions() {
  UnlockDatabase(transactions_);
}

void TDataDirectoryLocks::WriteLockDatabase() {
  LockDatabase(regions_, TLockRetry::ForTableWrites());
}

void TDataDirectoryLocks::UnwriteLockDatabase() {
  UnlockDatabase(regions_);
}

void TDataDirectoryLocks::LockDatabase(TDatabaseLock& lock, const TLockRetry& retry) {
  // A second call while held does nothing and is not counted; one unlock releases it.
  if (ReadOnly() || lock.held) return;
  if (!retry.LockRegion(lock_file_, lock.offset, lock.length)) Raise(TESSIL_TRANSLOCK);
  lock.held = true;
  // Only listed entries get the flag; entries in unlisted_ are not marked.
  for (const auto& entry : entries_)
    entry->SetFlag(lock.flag, true);
}

void TDataDirectoryLocks::UnlockDatabase(TDatabaseLock& lock) {
  if (lock.held && !DropDatabaseLock(lock)) Raise(TESSIL_TRANSUNLOCK);
}

bool TDataDirectoryLocks::DropDatabaseLock(TDatabaseLock& lock) {
  // Held state and flags are cleared before the unlock, so a refused unlock still leaves the lock
  // counted as released here.
  lock.held = false;
  for (const auto& entry : entries_)
    entry->SetFlag(lock.flag, false);
  return lock_file_.SetRangeLock(false, lock.length, lock.offset);
}

void TDataDirectoryLocks::Raise(uint16_t code) const {
  TDataEngine::Instance().RaiseError(code, {.database = display_name_});
}

}  // namespace tessil
