// TBufferedFile: reading buffers past the cache, for readers that visit
// each buffer once. Change detection is the cache's own: a read from disk
// is prepared as a cache miss is, so another process's change drops the
// caches and is reported exactly as GetBuffer reports it.
#include <mutex>

#include "crypto/engine_cipher.h"
#include "engine/buffers/buffered_file.h"

namespace tessil {

const TBuffer* TBufferedFile::Cached(uint32_t number) const {
  const auto it = cached_.find(number);
  return it != cached_.end() ? it->second.get() : nullptr;
}

std::optional<uint32_t> TBufferedFile::ReadPastCache(TDataCursor* cursor, uint32_t first,
                                                     std::span<uint8_t> staging) {
  if (first == 0) RaiseCorrupt();
  if (!owner_.PrepareDiskRead(cursor)) return std::nullopt;
  ++statistics_.read_requests;
  int32_t read = 0;
  {
    std::lock_guard access(AccessGuard());
    Seek(TSeekOrigin::kBegin, static_cast<int64_t>(BufferOffset(first)));
    read = ReadBytes(staging.data(), static_cast<int32_t>(staging.size()), true);
  }
  ++statistics_.disk_reads;
  statistics_.bytes_read += uint64_t(read);
  const uint32_t disk_size = DiskBufferSize();
  const uint32_t images = uint32_t(read) / disk_size;
  // As the cache's own reads do: a short read's images through the cipher's
  // cache of deciphered areas (a scan over few records may come again), a
  // long run's past it.
  if (TCipherContext* cipher = owner_.Cipher()) {
    const bool recall = images <= kLongestRecalledRun;
    for (uint32_t i = 0; i < images; ++i) {
      uint8_t* image = staging.data() + uint64_t(i) * disk_size;
      recall ? DecryptArea(*cipher, image, disk_size) : DecryptBuffer(*cipher, image, disk_size);
    }
  }
  return images;
}

}  // namespace tessil
