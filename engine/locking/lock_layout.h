// TLockLayout: where every lock of a database folder lies. Locks are claims on
// bytes far beyond the real contents of a file, so they never get in the way
// of reading or writing; both layouts count down from a top offset A (= B):
// 2^32 - 1, or 2^63 - 1 with LargeFileSupport.
//
// Lock file, T = A - 65,535 and R = T - 4,096:
//   [R - 4,096 x 65,535, R)  table regions: slot i owns [R - i x 65,535, +65,535)
//   [T - 4,096, T)           transaction bytes: slot i owns T - i
//   [A - 65,535, A)          the lock file's own region (table list)
// Data file, M the engine's record limit:
//   [B - M - 1,024, B - M)   semaphores: k owns B - M - k
//   [B - M, B)               records: record n owns B - n
//
// A read lock takes one random byte of its region, a write lock the whole
// region, so readers share and a writer excludes everyone.
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>

#include "engine/core/data_engine.h"
#include "platform/os_file.h"

namespace tessil {

class TLockLayout {
 public:
  // Bytes of a table's region and of the lock file's region.
  static constexpr int64_t kRegionSize = 65'535;
  // Read locks pick their byte among this many of a region.
  static constexpr uint32_t kRandomSlotCount = 65'534;
  // Transaction bytes and table regions reserved below the lock file's region.
  static constexpr int32_t kReservedSlots = 4'096;
  // Table slots are 1 to kMaxTables.
  static constexpr int32_t kMaxTables = kReservedSlots - 1;
  static constexpr int32_t kSemaphoreCount = 1'024;
  static constexpr int64_t kTop32 = std::numeric_limits<uint32_t>::max();
  static constexpr int64_t kTop63 = std::numeric_limits<int64_t>::max();

  constexpr TLockLayout(bool large_file_support, uint32_t record_limit)
      : top_(large_file_support ? kTop63 : kTop32), record_limit_(record_limit) {
    // Invariant: the record limit leaves room for the semaphores above 0.
    assert(SemaphoreByte(kSemaphoreCount) > 0);
  }
  // The layout of the running engine: its LargeFileSupport and record limit.
  static TLockLayout OfEngine() {
    const TDataEngine& engine = TDataEngine::Instance();
    return TLockLayout(engine.settings.large_file_support, engine.MaxRecordCount());
  }

  // --- lock file -------------------------------------------------------------------
  constexpr int64_t LockFileRegion() const { return top_ - kRegionSize; }
  // The byte of read slot `s` (1 to kRandomSlotCount) in the region at `base`.
  static constexpr int64_t ReadByte(int64_t base, uint32_t s) { return base + s - 1; }
  constexpr int64_t TransactionByte(int32_t slot) const { return TransactionTop() - slot; }
  constexpr int64_t DatabaseTransactionStart() const { return TransactionTop() - kReservedSlots; }
  constexpr int64_t TableRegion(int32_t slot) const { return RegionTop() - slot * kRegionSize; }
  constexpr int64_t DatabaseRegionStart() const { return TableRegion(kReservedSlots); }
  static constexpr int64_t kDatabaseRegionSize = kReservedSlots * kRegionSize;

  // --- data file -------------------------------------------------------------------
  constexpr uint32_t RecordLimit() const { return record_limit_; }
  constexpr int64_t RecordByte(uint32_t record) const { return top_ - record; }
  constexpr int64_t TableLockStart() const { return top_ - record_limit_; }
  constexpr int64_t SemaphoreByte(int32_t k) const { return TableLockStart() - k; }

 private:
  constexpr int64_t TransactionTop() const { return top_ - kRegionSize; }
  constexpr int64_t RegionTop() const { return TransactionTop() - kReservedSlots; }

  int64_t top_;
  uint32_t record_limit_;
};

// Every lock-file lock of both layouts stays clear of 0 and of the byte that
// carries the share mode of an open file.
static_assert(TLockLayout(false, 1).DatabaseRegionStart() > 0);
static_assert(TLockLayout(true, 1).LockFileRegion() + TLockLayout::kRegionSize <= kShareLockOffset);
static_assert(TLockLayout(true, 1).RecordByte(1) < kShareLockOffset);

}  // namespace tessil
