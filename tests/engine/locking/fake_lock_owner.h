// A stand-in for the shared open table that owns a data file's locks, and a
// data file opened with its own locks.
#pragma once

#include <string>

#include "engine/files/engine_file.h"
#include "engine/locking/data_file_locks.h"
#include "engine/locking/table_lock_owner.h"

namespace tessil {

// The shared open table as the locks see it: its answers are set by the test,
// and it counts the read brackets and change checks asked of it.
class TFakeLockOwner : public TTableLockOwner {
 public:
  std::string DisplayName() const override { return "orders"; }
  const TSessionSettings& SessionSettings() const override { return settings; }
  bool InTransaction() const override { return in_transaction; }
  bool BeginRead() override {
    ++reads_begun;
    return changed;
  }
  void EndRead() override { ++reads_ended; }
  TDataTableLocks* LockSlot() override { return slot; }
  bool TablesChanged() override {
    ++change_checks;
    return changed;
  }

  TSessionSettings settings{.lock_retry_count = 5, .lock_wait_time = 2};
  bool in_transaction = false;
  bool changed = false;
  TDataTableLocks* slot = nullptr;
  int reads_begun = 0;
  int reads_ended = 0;
  int change_checks = 0;
};

// A data file opened on its own, with its locks.
struct TOpenDataFile {
  explicit TOpenDataFile(const std::string& path) {
    file.SetFileName(path);
    file.Open();
  }
  TEngineFile file;
  TFakeLockOwner table;
  TDataFileLocks locks{file, table};
};

}  // namespace tessil
