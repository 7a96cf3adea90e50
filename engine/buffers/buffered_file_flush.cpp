// Writing and dropping the cached buffers of a TBufferedFile.
#include <algorithm>
#include <mutex>

#include "consts/error_codes.h"
#include "engine/buffers/buffered_file.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

// The most bytes one write call stages.
constexpr size_t kLongestWrite = size_t(4) << 20;

}  // namespace

// With a 512-byte header and 1024-byte buffers, a window at 512 of 3072 bytes covers buffers 1 to
// 3; buffer 4 starts at 3584, the window's end, so it is outside.
bool TBufferedFile::InReadWindow(const TBuffer& buffer) const {
  if (read_window_length_ == 0) return false;
  const uint64_t offset = BufferOffset(buffer.buffer_number);
  return offset >= read_window_start_ && offset < read_window_start_ + read_window_length_;
}

// Collects the dirty unpinned buffers outside the read window, sorts them, cuts them into runs of
// consecutive numbers, announces every run's byte range to the owner, and only then writes the
// runs.
bool TBufferedFile::FlushBuffers(bool during_eviction) {
  if (Options().read_only) return false;
  std::vector<TBuffer*> work;
  for (const auto& [number, buffer] : cached_) {
    if (!buffer->dirty || InReadWindow(*buffer)) continue;
    if (buffer->pin_count > 0) {
      // Eviction skips a pinned buffer and goes on; a full flush treats it as damage.
      if (!during_eviction) RaiseCorrupt();
      continue;
    }
    work.push_back(buffer.get());
  }
  SortByNumber(work);
  const std::vector<std::vector<TBuffer*>> runs = SplitIntoRuns(work);
  std::vector<TByteRange> ranges;
  for (const auto& run : runs)
    ranges.push_back(RunRange(run.front()->buffer_number, run.size()));
  // The owner gets every range before the first byte is overwritten.
  if (!ranges.empty()) owner_.BeforeOverwrite(*this, ranges);
  for (const auto& run : runs)
    WriteRun(run);
  return !work.empty();
}

void TBufferedFile::SortByNumber(std::vector<TBuffer*>& buffers) {
  std::sort(buffers.begin(), buffers.end(),
            [](const TBuffer* a, const TBuffer* b) { return a->buffer_number < b->buffer_number; });
}

std::vector<std::vector<TBuffer*>> TBufferedFile::SplitIntoRuns(
    const std::vector<TBuffer*>& ascending) {
  std::vector<std::vector<TBuffer*>> runs;
  for (TBuffer* buffer : ascending) {
    // Numbers 3, 4, 5 and 9 give the runs {3, 4, 5} and {9}.
    if (runs.empty() || runs.back().back()->buffer_number + 1 != buffer->buffer_number) {
      runs.emplace_back();
    }
    runs.back().push_back(buffer);
  }
  return runs;
}

TByteRange TBufferedFile::RunRange(uint32_t first, size_t count) const {
  return {BufferOffset(first), uint64_t(count) * DiskBufferSize()};
}

bool TBufferedFile::HasPendingWrites() const {
  return header_dirty_ || std::any_of(cached_.begin(), cached_.end(),
                                      [](const auto& entry) { return entry.second->dirty; });
}

// Unlike FlushBuffers, this counts pinned buffers and those inside the read window too.
void TBufferedFile::PendingWrites(std::vector<TByteRange>& ranges) const {
  if (header_dirty_) ranges.push_back({0, kFileHeaderSize});
  std::vector<TBuffer*> dirty;
  for (const auto& [number, buffer] : cached_) {
    if (buffer->dirty) dirty.push_back(buffer.get());
  }
  SortByNumber(dirty);
  for (const auto& run : SplitIntoRuns(dirty))
    ranges.push_back(RunRange(run.front()->buffer_number, run.size()));
}

void TBufferedFile::MarkAllDirty() {
  for (const auto& [number, buffer] : cached_)
    buffer->dirty = true;
  header_dirty_ = true;
}

void TBufferedFile::WriteRun(const std::vector<TBuffer*>& run) {
  // A run as long as a big transaction's appends would double the memory it
  // holds if it were staged whole: it goes in pieces of a bounded size.
  const uint32_t disk_size = DiskBufferSize();
  // With 4096-byte disk buffers a piece holds 1024 buffers; a disk buffer above 4 MiB still gives
  // one per piece.
  const size_t per_piece = std::max<size_t>(1, kLongestWrite / disk_size);
  std::vector<uint8_t> staging;
  for (size_t first = 0; first < run.size(); first += per_piece) {
    const size_t count = std::min(per_piece, run.size() - first);
    staging.resize(count * disk_size);
    for (size_t i = 0; i < count; ++i)
      run[first + i]->SaveImage(staging.data() + i * disk_size);
    try {
      std::lock_guard access(AccessGuard());
      Seek(TSeekOrigin::kBegin, static_cast<int64_t>(BufferOffset(run[first]->buffer_number)));
      WriteBytes(staging.data(), static_cast<int32_t>(staging.size()));
    } catch (...) {
      // Not on disk: the buffers must stay dirty so that nothing is lost.
      for (TBuffer* buffer : run)
        buffer->dirty = true;
      throw;
    }
    // The owner is told after each piece that reaches the disk, not once per run.
    owner_.SetModifiedSinceFlush();
    ++statistics_.disk_writes;
  }
}

// Dirty buffers are dropped unwritten. Zeroing the highest cached number keeps FindCached's
// shortcut valid for the empty cache.
void TBufferedFile::DiscardBuffers() {
  cached_.clear();
  highest_cached_ = 0;
  head_ = tail_ = nullptr;
}

void TBufferedFile::TrimBuffers() {
  const uint32_t max_buffers = MaxBuffers();
  bool flushed = false;
  // Flushes at most once; inside a transaction, or once only dirty or pinned buffers remain, it
  // stops above the limit.
  while (cached_.size() > max_buffers) {
    TBuffer* victim = FindVictim();
    if (victim == nullptr && !flushed && !owner_.InTransaction()) {
      flushed = true;
      FlushBuffers(true);
      victim = FindVictim();
    }
    if (victim == nullptr) break;
    // The returned owner is dropped at once, destroying the buffer; its map node stays as the
    // spare.
    TakeCached(victim);  // freed here
  }
  // With 500 buffers left against a limit of 300, the capacity becomes 500, so the next miss
  // evicts instead of allocating.
  capacity_ = std::max(static_cast<uint32_t>(cached_.size()), max_buffers);
}

}  // namespace tessil
