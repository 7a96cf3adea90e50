// TLockRetry: how often and how far apart a lock request is tried. Locks never
// block in the OS; a refused request sleeps the wait time and tries again, and
// gives up once its failures exceed the retry count (retry count 0: one try).
#pragma once

#include <cstdint>

#include "engine/core/data_session.h"
#include "engine/files/engine_file.h"

namespace tessil {

struct TLockRetry {
  uint32_t retry_count = 0;
  uint32_t wait_ms = 0;

  // The engine's settings for table read, write and transaction locks, and
  // the fixed ones of the lock file's own locks.
  static TLockRetry ForTableReads();
  static TLockRetry ForTableWrites();
  static TLockRetry ForTransactions();
  static TLockRetry ForLockFile();
  // The session's LockRetryCount and LockWaitTime (record and table locks).
  static TLockRetry ForSession(const TSessionSettings& settings);

  // Calls `attempt` until it returns true (then true) or has failed
  // retry_count + 1 times (then false), sleeping between the attempts.
  template <typename Attempt>
  bool Run(Attempt&& attempt) const {
    for (uint32_t failures = 0;;) {
      if (attempt()) return true;
      if (++failures > retry_count) return false;
      Pause();
    }
  }

  // Locks `length` bytes at `offset` of `file`; false when every try failed.
  bool LockRegion(TEngineFile& file, int64_t offset, int64_t length) const;
  // Locks one byte of the read region at `base`, picking a new random slot
  // for each try. Returns the slot taken (1 to 65,534), or 0 when every try
  // failed.
  uint32_t LockRandomByte(TEngineFile& file, int64_t base) const;

 private:
  void Pause() const;
};

}  // namespace tessil
