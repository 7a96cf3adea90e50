// Scope guards for the database-wide locks of a folder's lock file: every
// transaction byte (no process writes any table of the folder) and every
// table region (no process reads or writes one). Each is taken by the
// constructor, which raises 10229 (TESSIL_TRANSLOCK) when the retries run
// out, and given back on every path.
#pragma once

#include <exception>

#include "engine/locking/data_directory_locks.h"

namespace tessil {

template <void (TDataDirectoryLocks::*Lock)(), void (TDataDirectoryLocks::*Unlock)()>
class TFolderLockGuard {
 public:
  explicit TFolderLockGuard(TDataDirectoryLocks& locks) : locks_(locks) { (locks_.*Lock)(); }
  ~TFolderLockGuard() {
    try {
      (locks_.*Unlock)();
    } catch (const std::exception&) {
      // The lock file's handle gives the bytes back when it closes.
    }
  }
  TFolderLockGuard(const TFolderLockGuard&) = delete;
  TFolderLockGuard& operator=(const TFolderLockGuard&) = delete;

 private:
  TDataDirectoryLocks& locks_;
};

using TFolderWritersHeld = TFolderLockGuard<&TDataDirectoryLocks::LockDatabaseTransactions,
                                            &TDataDirectoryLocks::UnlockDatabaseTransactions>;
using TFolderUsersHeld = TFolderLockGuard<&TDataDirectoryLocks::WriteLockDatabase,
                                          &TDataDirectoryLocks::UnwriteLockDatabase>;

}  // namespace tessil
