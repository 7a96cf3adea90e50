// TBufferedFile: reading buffers past the cache, for readers that visit
// each buffer once. Change detection is the cache's own: a read from disk
// is prepared as a cache miss is, so another process's change drops the
// caches and is reported exactly as GetBuffer reports it.
#include <algorithm>
#include <mutex>

#include "crypto/engine_cipher.h"
#include "engine/buffers/buffered_file.h"

namespace tessil {

const TBuffer* TBufferedFile::Cached(uint32_t number) const {
  const auto it = cached_.find(number);
  return it != cached_.end() ? it->second.get() : nullptr;
}

std::vector<const TBuffer*> TBufferedFile::HeldBuffers(uint32_t first, uint32_t last) const {
  std::vector<const TBuffer*> held;
  const auto add = [&held](const TBuffer& buffer) {
    if (buffer.dirty || buffer.pin_count > 0) held.push_back(&buffer);
  };
  last = std::min(last, highest_cached_);
  if (first > last) return held;
  // Looking each number up is cheaper while the span is smaller than the
  // cache; else one pass over the cache, sorted afterwards.
  if (last - first < cached_.size()) {
    for (uint32_t number = first; number <= last; ++number) {
      if (const TBuffer* buffer = Cached(number)) add(*buffer);
    }
    return held;
  }
  for (const auto& [number, buffer] : cached_) {
    if (number >= first && number <= last) add(*buffer);
  }
  std::sort(held.begin(), held.end(),
            [](const TBuffer* a, const TBuffer* b) { return a->buffer_number < b->buffer_number; });
  return held;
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
