#include "engine/cursors/filters/scan_reader.h"

#include <algorithm>

#include "engine/core/coding.h"
#include "engine/storage/data_file.h"
#include "engine/storage/record_prefix.h"

namespace tessil {
namespace {

// What one read brings in at most, and the most bytes of slots the scan
// does not visit that a read passes over rather than starting another.
constexpr uint32_t kRunBytes = 256 * 1024;
constexpr uint32_t kLongestGapBytes = 8192;

}  // namespace

TScanReader::TScanReader(TDataFile& file, TDataCursor* cursor, const TRecordsBitmap& visits,
                         bool stamp_slots)
    : file_(file),
      cursor_(cursor),
      visits_(visits),
      stamp_slots_(stamp_slots),
      record_size_(file.RecordSize()),
      longest_run_(std::max(kRunBytes / record_size_, 1u)),
      longest_gap_(std::max(kLongestGapBytes / record_size_, 1u)) {}

uint8_t* TScanReader::Record(uint32_t slot, uint32_t visits) {
  if (slot >= first_ && slot - first_ < count_) {
    return Stamped(run_.data() + uint64_t(slot - first_) * record_size_, slot);
  }
  count_ = 0;
  const uint32_t last_slot = file_.NextRecordNumber() - 1;
  if (slot == 0 || slot > last_slot) return nullptr;
  run_.resize(uint64_t(longest_run_) * record_size_);
  // A record the cache holds costs no read; the run starts after it.
  if (file_.ReadCachedRecord(slot, run_.data())) return Stamped(run_.data(), slot);
  const uint32_t count = RunLength(slot, last_slot, visits);
  if (!file_.ReadRecordsPastCache(cursor_, slot, count, run_.data())) return nullptr;
  first_ = slot;
  count_ = count;
  return Stamped(run_.data(), slot);
}

uint32_t TScanReader::RunLength(uint32_t slot, uint32_t last_slot, uint32_t visits) const {
  const uint32_t reach = std::min(longest_run_, last_slot - slot + 1);
  uint32_t last = slot;
  uint32_t next = slot;
  for (uint32_t taken = 1; taken < visits; ++taken) {
    if (!visits_.FindNext(next) || next - slot >= reach || next - last > longest_gap_) break;
    last = next;
  }
  return last - slot + 1;
}

uint8_t* TScanReader::Stamped(uint8_t* record, uint32_t slot) const {
  if (stamp_slots_ && record[kRecordStatusOffset] != kRecordDeleted) {
    StoreLE<uint32_t>(record + kRecordLinkOffset, slot);
  }
  return record;
}

}  // namespace tessil
