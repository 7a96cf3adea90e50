// TTableLockOwner: what the record, table and semaphore locks of a table need
// from the shared open table that owns them. The shared open table
// implements it; tests use a small fake.
#pragma once

#include <string>

#include "engine/core/data_session.h"

namespace tessil {

class TDataTableLocks;

class TTableLockOwner {
 public:
  virtual ~TTableLockOwner() = default;

  // The table's name, shown in its lock errors.
  virtual std::string DisplayName() const = 0;
  // The session's LockRetryCount, LockWaitTime and StrictChangeDetection.
  virtual const TSessionSettings& SessionSettings() const = 0;
  // True inside a transaction: unlocks then wait for its end.
  virtual bool InTransaction() const = 0;
  // The table's read bracket. BeginRead reports whether the table had
  // changed; EndRead ends what the matching BeginRead began.
  virtual bool BeginRead() = 0;
  virtual void EndRead() = 0;
  // The table's slot in its folder's lock file; nullptr for a table opened
  // exclusively or in a folder without locking.
  virtual TDataTableLocks* LockSlot() = 0;
  // Change detection: true when another user changed the table since it was
  // last read (its caches are then discarded).
  virtual bool TablesChanged() = 0;
};

}  // namespace tessil
