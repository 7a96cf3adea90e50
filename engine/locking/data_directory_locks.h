// TDataDirectoryLocks: the lock file of one database folder, as one folder
// object of one session sees it.
//
// What it owns: the lock file (the folder path followed by the engine's
// LockFileName; hidden; in the memory registry for the in-memory database),
// the table list as last read from it (a TDataTableLocks per name, in slot
// order: the name at list position i owns slot i), the list's change counter
// as last read, the byte of its own lock-file read lock, and the entries of
// tables that a process which may only read the lock file found unlisted.
//
// States: closed -> OpenLockFile -> one of
//  - open: every lock is taken;
//  - read-only: the lock file can only be read. Read locks are taken (they
//    need no more), nothing else: the folder's tables are read-only;
//  - locking disabled: the lock file cannot be opened at all. Every lock
//    operation succeeds at once without touching any file, and the list
//    lives only in memory;
// -> closed with the object.
//
// Lock protocol of the list: it is read under the lock-file read lock (one
// random byte of the lock file's region) and changed under its write lock
// (the whole region). The same two locks order the folder's structure:
// tables' files are opened under the read lock, and tables are created,
// renamed, deleted and their index rebuilt under the write lock.
//
// Life of the list: whoever opens the folder first creates the lock file,
// empty; an empty (or cut short) file is one still being made, and the first
// opener that may write it and gets the write lock fills it with the folder's
// tables. Names are appended; once all slots are taken, a new name takes the
// slot of a table whose files are gone and in which no process holds a lock.
// A table keeps its slot as long as its files exist.
//
// Invariants:
//  1. entries_[i] has slot i + 1; at most TLockLayout::kMaxTables entries.
//  2. While a database-wide lock is held, every entry carries its flag
//     (transaction for the transaction bytes, write for the table regions).
//  3. An entry of unlisted_ has slot 0 until its name shows up in the list;
//     it then takes that slot.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/files/engine_file.h"
#include "engine/locking/data_table_locks.h"
#include "engine/locking/lock_layout.h"
#include "engine/locking/lock_retry.h"
#include "engine/locking/range_lock_guard.h"

namespace tessil {

class TDataDirectoryLocks;

// One of the lock file's own locks, held for a span of work. Release gives it
// back and raises a refusal (10222 TESSIL_LOCKREADUNLOCK for the read lock,
// 10224 TESSIL_LOCKWRITEUNLOCK for the write lock); one still held when it
// goes out of scope, on an error path, is given back quietly.
class TListLock {
 public:
  // Holds nothing.
  TListLock() = default;
  TListLock(const TDataDirectoryLocks& owner, TRangeLockGuard range, uint16_t unlock_error)
      : owner_(&owner), range_(std::move(range)), unlock_error_(unlock_error) {}

  bool Holds() const { return range_.Holds(); }
  void Release();
  // The offset of the locked range; it stays locked for its new owner.
  int64_t Keep();

 private:
  const TDataDirectoryLocks* owner_ = nullptr;
  TRangeLockGuard range_;
  uint16_t unlock_error_ = 0;
};

// What the lock file needs to know of the tables in its folder.
struct TFolderTables {
  // The names of the tables, in the order the folder lists them.
  std::function<std::vector<std::string>()> list;
  // Whether a data file of table `name` (normal or temporary) is there.
  std::function<bool(std::string_view name)> exists;
};

class TDataDirectoryLocks {
 public:
  // `folder` ends with a path delimiter (empty for the in-memory database);
  // `display_name` names the database in errors. Requires an active engine.
  TDataDirectoryLocks(const std::string& folder, bool in_memory, std::string display_name);
  // Gives back every lock still held: the lock file is shared by the whole
  // process and keeps its locks until its last handle closes.
  ~TDataDirectoryLocks();
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  // Opens the lock file, creating it when missing, and reads the list; a
  // list not written yet is built from `tables` under the write lock. Keeps
  // `tables`, whose calls must work as long as this object lives. Sets LockingDisabled when the
  // file cannot be opened. Raises 10221 to 10224 (TESSIL_LOCKREADLOCK ...), 8961
  // (TESSIL_HEADERCORRUPT) for a damaged list and 9218 (TESSIL_WRITEERR)
  // when a new list cannot be written.
  void OpenLockFile(TFolderTables tables);
  bool LockingDisabled() const { return locking_disabled_; }
  // Nothing may be written in the folder: locking is disabled or the lock
  // file can only be read.
  bool ReadOnly() const { return locking_disabled_ || read_only_; }

  // The slot of `name` (blanks trimmed, letter case aside), added to the list
  // when missing. Read-only, a missing name gets an unlisted entry (slot 0),
  // whose read lock is the lock-file read lock until a writer lists the name.
  // Raises 9480 (TESSIL_DATABASEFULL) when every slot is taken by a table that
  // exists or is locked, 10221 to 10224, 8961, and 9218 when the list cannot
  // be written.
  TDataTableLocks& FindTableSlot(std::string_view name);

  // The lock file's own locks, also held by callers that open a table's
  // files (reading) or change the folder's structure (writing). They hold
  // nothing with locking disabled; 10221 / 10223 when the retries run out.
  TListLock LockListForReading();
  TListLock LockListForWriting();

  // Take or release every transaction byte (10229 TESSIL_TRANSLOCK / 10230
  // TESSIL_TRANSUNLOCK), marking every slot transaction-locked. These and the
  // two below do nothing in a read-only folder.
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
  friend class TListLock;

  // A database-wide lock: its range, its flag and whether it is held.
  struct TDatabaseLock {
    int64_t offset;
    int64_t length;
    TLockFlag flag;
    bool held = false;
  };

  // --- the list (data_directory_locks_list.cpp) -------------------------------------
  // Re-reads the list when its counter moved: new names are appended, a slot
  // given to another table takes its new name. False (nothing read) while
  // the file holds no list yet.
  bool ReadTableList();
  // Writes the list with `counter`, to the device with `flush`.
  void WriteTableList(int32_t counter, bool flush);
  // Fills a lock file that holds no list yet with the folder's tables.
  void BuildTableList();
  TDataTableLocks* FindEntry(std::string_view name) const;
  TDataTableLocks& AppendEntry(std::string name);
  // Adds `name` to the list, in a new slot or a reusable one, and writes it.
  TDataTableLocks& AddTable(std::string name);
  // The first slot whose table is gone and in which nobody holds a lock.
  TDataTableLocks* FindReusableSlot();
  bool NobodyLocks(const TDataTableLocks& entry);
  // The unlisted entry of `name`, made when there is none.
  TDataTableLocks& UnlistedEntry(std::string name);
  // For an unlisted entry's read lock: the byte of a lock-file read lock kept
  // for it, or 0 when its name is listed now (it then has its slot).
  int64_t LockListWhileUnlisted(TDataTableLocks& entry);

  // --- the rest (data_directory_locks.cpp) ---------------------------------------
  void OpenOrCreateLockFile();
  // True once the list is read, or built from the folder's tables when the
  // file holds none yet (read-only: found not written yet); false when the
  // write lock is taken, by whoever is building it.
  bool ReadOrBuildTableList();
  // The list's write lock in one try; holds nothing when refused.
  TListLock TryLockListForWriting();
  void LockDatabase(TDatabaseLock& lock, const TLockRetry& retry);
  void UnlockDatabase(TDatabaseLock& lock);
  // Clears the lock and its flags and unlocks it; false when refused.
  bool DropDatabaseLock(TDatabaseLock& lock);
  [[noreturn]] void Raise(uint16_t code) const;

  const std::string display_name_;
  const TLockLayout layout_;
  TEngineFile lock_file_;
  TFolderTables tables_;
  bool locking_disabled_ = false;
  bool read_only_ = false;
  std::optional<int32_t> list_counter_;
  std::vector<std::unique_ptr<TDataTableLocks>> entries_;
  std::vector<std::unique_ptr<TDataTableLocks>> unlisted_;
  TDatabaseLock transactions_;
  TDatabaseLock regions_;
};

}  // namespace tessil
