/*
 * Keeps a memory file's bytes in fixed-size chunks and maps each byte range onto them piece by
 * piece. Writes and truncations first Reserve enough chunks, then ZeroGap stale bytes between the
 * old end and the new start, and only then move size_. Reads stop at size_.
 */
#include "engine/files/memory_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/data_engine.h"

namespace tessil {

template <typename Visit>
void TMemoryFile::ForEachPiece(int64_t position, int64_t count, Visit&& visit) {
  while (count > 0) {
    // Example with kChunkSize 65528: position 65500 and count 100 visit 28 bytes at offset 65500
    // of chunk 0, then 72 bytes at offset 0 of chunk 1.
    const int64_t offset = position % kChunkSize;
    const int64_t length = std::min(count, kChunkSize - offset);
    visit(chunks_[position / kChunkSize].get() + offset, length);
    position += length;
    count -= length;
  }
}

int64_t TMemoryFile::Size() {
  std::lock_guard guard(AccessGuard());
  return size_;
}

int32_t TMemoryFile::CreateStorage(TExistingFile /*existing*/) {
  chunks_.clear();
  size_ = 0;
  return 0;
}

int32_t TMemoryFile::Rename(const std::string& new_name) {
  std::lock_guard guard(AccessGuard());
  SetFileName(new_name);
  return 0;
}

int32_t TMemoryFile::ReadAt(int64_t position, void* buffer, int32_t count) {
  // A read at or past the end gives 0 bytes; a read crossing the end is cut to size_ - position.
  if (position >= size_) return 0;
  const int64_t length = std::min<int64_t>(count, size_ - position);
  auto* out = static_cast<uint8_t*>(buffer);
  ForEachPiece(position, length, [&out](const uint8_t* bytes, int64_t piece) {
    std::memcpy(out, bytes, piece);
    out += piece;
  });
  return static_cast<int32_t>(length);
}

int32_t TMemoryFile::WriteAt(int64_t position, const void* buffer, int32_t count) {
  const int64_t end = position + count;
  if (!Reserve(end)) return -1;
  // Zeroing comes before the copy so that bytes between the old end and position, which a shrink
  // may have left stale, read as zeros.
  ZeroGap(position);
  const auto* in = static_cast<const uint8_t*>(buffer);
  ForEachPiece(position, count, [&in](uint8_t* bytes, int64_t piece) {
    std::memcpy(bytes, in, piece);
    in += piece;
  });
  size_ = std::max(size_, end);
  return count;
}

bool TMemoryFile::Truncate(int64_t size) {
  if (!Reserve(size)) return false;
  ZeroGap(size);
  size_ = size;
  return true;
}

bool TMemoryFile::Reserve(int64_t size) {
  if (size > kMaxSize) {
    engine().RecordOSError(EFBIG);
    return false;
  }
  const auto chunks = static_cast<size_t>((size + kChunkSize - 1) / kChunkSize);
  try {
    while (chunks_.size() < chunks)
      chunks_.push_back(std::make_unique<uint8_t[]>(kChunkSize));  // zero-filled
  } catch (const std::bad_alloc&) {
    engine().RecordOSError(ENOMEM);
    return false;
  }
  return true;
}

void TMemoryFile::ZeroGap(int64_t position) {
  if (position <= size_) return;
  ForEachPiece(size_, position - size_,
               [](uint8_t* bytes, int64_t piece) { std::memset(bytes, 0, piece); });
}

}  // namespace tessil
