// TDataDirectoryLocks: the lock file of one database folder, as one folder
// object of one session sees it.
//
// What it owns: the lock file (the folder path followed by the engine's
// LockFileName; hidden; in the memory registry for the in-memory database),
// the table list as last read from it (a TDataTableLocks per name, in slot
// order: the name at list position i owns slot i), the list's change counter
// as last read, and the byte of its own lock-file read lock.
//
// States: closed -> OpenLockFile -> open with locking, or locking disabled
// (the lock file is read-only or cannot be created or opened: every lock
// operation then succeeds at once without touching any file, and the list
// lives only in memory) -> closed with the object.
//
// Lock protocol of the list: it is read under the lock-file read lock (one
// random byte of the lock file's region) and changed under its write lock
// (the whole region). Names are appended, never removed while the file
// exists, so a slot keeps its table for good; a new file is built from the
// tables in the folder.
//
// Invariants:
//  1. entries_[i] has slot i + 1; at most TLockLayout::kMaxTables entries.
//  2. While a database-wide lock is held, every entry carries its flag
//     (transaction for the transaction bytes, write for the table regions).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/engine_file.h"
#include "engine/locking/data_table_locks.h"
#include "engine/locking/lock_layout.h"
#include "engine/locking/lock_retry.h"
#include "engine/locking/range_lock_guard.h"

namespace tessil {

class TDataDirectoryLocks {
 public:
  // The names of the tables in the folder, in the order the folder lists them.
  using TTableLister = std::function<std::vector<std::string>()>;

  // `folder` ends with a path delimiter (empty for the in-memory database);
  // `display_name` names the database in errors. Requires an active engine.
  TDataDirectoryLocks(const std::string& folder, bool in_memory, std::string display_name);
  // Gives back every lock still held: the lock file is shared by the whole
  // process and keeps its locks until its last handle closes.
  ~TDataDirectoryLocks();
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  // Opens the lock file, creating it from `list_tables` when missing, and
  // reads the list; sets LockingDisabled when the file is read-only or cannot
  // be created or opened. Raises 10221 (TESSIL_LOCKREADLOCK), 10222, or 8961
  // (TESSIL_HEADERCORRUPT) for a damaged list.
  void OpenLockFile(const TTableLister& list_tables);
  bool LockingDisabled() const { return locking_disabled_; }

  // The slot of `name` (blanks trimmed, letter case aside), appended to the
  // list when missing. Raises 9480 (TESSIL_DATABASEFULL) for a table beyond
  // the last slot, 10223/10224 (TESSIL_LOCKWRITELOCK/UNLOCK), 8961, and 9218
  // (TESSIL_WRITEERR) when the list cannot be written.
  TDataTableLocks& FindTableSlot(std::string_view name);

  // Take or release every transaction byte (10229 TESSIL_TRANSLOCK / 10230
  // TESSIL_TRANSUNLOCK), marking every slot transaction-locked. These and the
  // two below do nothing with locking disabled.
  void LockDatabaseTransactions();
  void UnlockDatabaseTransactions();
  // Take or release every table region (10229 / 10230), marking every slot
  // write-locked.
  void WriteLockDatabase();
  void UnwriteLockDatabase();

  const std::string& DisplayName() const { return display_name_; }
  const TLockLayout& Layout() const { return layout_; }

 private:
  friend class TDataTableLocks;

  // A database-wide lock: its range, its flag and whether it is held.
  struct TDatabaseLock {
    int64_t offset;
    int64_t length;
    TLockFlag flag;
    bool held = false;
  };

  // Builds a new lock file from the folder's tables; nothing is left behind
  // when that fails.
  void CreateLockFile(const TTableLister& list_tables);
  void OpenExistingLockFile();
  // The lock file's own locks; empty guards when locking is disabled.
  TRangeLockGuard LockListForReading();
  TRangeLockGuard LockListForWriting();
  void ReleaseListLock(TRangeLockGuard& lock, uint16_t code);
  // Re-reads the list when its counter moved, appending the new names.
  void ReadTableList();
  void WriteTableList();
  TDataTableLocks* FindEntry(std::string_view name) const;
  TDataTableLocks& AppendEntry(std::string name);
  TDataTableLocks& AddTable(std::string name);
  void LockDatabase(TDatabaseLock& lock, const TLockRetry& retry);
  void UnlockDatabase(TDatabaseLock& lock);
  // Clears the lock and its flags and unlocks it; false when refused.
  bool DropDatabaseLock(TDatabaseLock& lock);
  [[noreturn]] void Raise(uint16_t code) const;

  const std::string display_name_;
  const TLockLayout layout_;
  TEngineFile lock_file_;
  bool locking_disabled_ = false;
  std::optional<int32_t> list_counter_;
  std::vector<std::unique_ptr<TDataTableLocks>> entries_;
  TDatabaseLock transactions_;
  TDatabaseLock regions_;
};

}  // namespace tessil
