/*
 * Builds the retry policies for range locks: from the engine's settings, from a session's
 * settings, or a fixed policy for the lock file's own locks. LockRegion and LockRandomByte pass
 * their lock attempt to Run, which repeats it and calls Pause between tries.
 */
#include "engine/locking/lock_retry.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/data_engine.h"
#include "engine/locking/lock_layout.h"

namespace tessil {
namespace {

// The lock file's own read and write locks do not follow any setting.
constexpr TLockRetry kLockFileRetry{.retry_count = 32'768, .wait_ms = 3};

const TEngineSettings& Settings() {
  return TDataEngine::Instance().settings;
}

}  // namespace

TLockRetry TLockRetry::ForTableReads() {
  return {Settings().table_read_lock_retry_count, Settings().table_read_lock_wait_time};
}

TLockRetry TLockRetry::ForTableWrites() {
  return {Settings().table_write_lock_retry_count, Settings().table_write_lock_wait_time};
}

TLockRetry TLockRetry::ForTransactions() {
  return {Settings().table_trans_lock_retry_count, Settings().table_trans_lock_wait_time};
}

TLockRetry TLockRetry::ForLockFile() {
  return kLockFileRetry;
}

TLockRetry TLockRetry::ForSession(const TSessionSettings& settings) {
  return {settings.lock_retry_count, settings.lock_wait_time};
}

bool TLockRetry::LockRegion(TEngineFile& file, int64_t offset, int64_t length) const {
  return Run([&] { return file.SetRangeLock(true, length, offset); });
}

uint32_t TLockRetry::LockRandomByte(TEngineFile& file, int64_t base) const {
  TDataEngine& engine = TDataEngine::Instance();
  uint32_t slot = 0;
  const bool locked = Run([&] {
    // Random(n) answers 0 to n - 1; 0 counts as slot 1.
    slot = std::max<uint32_t>(1, engine.Random(TLockLayout::kRandomSlotCount + 1));
    return file.SetRangeLock(true, 1, TLockLayout::ReadByte(base, slot));
  });
  // Slot numbers start at 1, so 0 can mean that every try failed.
  return locked ? slot : 0;
}

void TLockRetry::Pause() const {
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
}

}  // namespace tessil
