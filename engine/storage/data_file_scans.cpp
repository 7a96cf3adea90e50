// TDataFile: records read past the cache for scans. A scan of a large table
// reads far more records than the cache holds; passing each through the
// cache would copy it twice and push out the index pages and records that
// are read again.
#include <cstring>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/storage/data_file.h"

namespace tessil {

bool TDataFile::ReadCachedRecord(uint32_t slot, uint8_t* record) const {
  const TBuffer* cached = Cached(slot);
  if (cached == nullptr) return false;
  std::memcpy(record, cached->Data(), RecordSize());
  return true;
}

bool TDataFile::ReadRecordsPastCache(TDataCursor* cursor, uint32_t first, uint32_t count,
                                     uint8_t* records) {
  if (first == 0 || count == 0 || uint64_t(first) + count > NextRecordNumber()) RaiseCorrupt();
  const uint32_t size = RecordSize();
  const std::optional<uint32_t> on_disk =
      ReadPastCache(cursor, first, {records, uint64_t(count) * size});
  if (!on_disk) return false;
  // Slots past the disk's end are appended ones the cache still holds.
  uint32_t held_past_disk = 0;
  ForEachHeld(first, first + count - 1, [&](const TBuffer& held) {
    const uint32_t place = held.buffer_number - first;
    std::memcpy(records + uint64_t(place) * size, held.Data(), size);
    if (place >= *on_disk) ++held_past_disk;
  });
  if (*on_disk + held_past_disk < count) {
    TDataEngine::Instance().RaiseError(TESSIL_READERR, {.table = GetDisplayName()});
  }
  return true;
}

}  // namespace tessil
