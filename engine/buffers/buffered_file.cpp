#include "engine/buffers/buffered_file.h"

#include <algorithm>
#include <mutex>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

// Inside a transaction the walk for a victim passes at most this many dirty
// buffers before the cache grows instead.
constexpr uint32_t kDirtyPassedInTransaction = 32;

// Keeps the read window set while a read is loaded, on every exit path.
class TReadWindowGuard {
 public:
  TReadWindowGuard(uint64_t& start, uint64_t& length, uint64_t new_start, uint64_t new_length)
      : start_(start), length_(length) {
    start_ = new_start;
    length_ = new_length;
  }
  ~TReadWindowGuard() { start_ = length_ = 0; }
  TReadWindowGuard(const TReadWindowGuard&) = delete;
  TReadWindowGuard& operator=(const TReadWindowGuard&) = delete;

 private:
  uint64_t& start_;
  uint64_t& length_;
};

}  // namespace

TBufferedFile::TBufferedFile(TTableFileOwner& owner, const TBufferedFileKind& kind)
    : owner_(owner), kind_(kind) {}

TBufferedFile::~TBufferedFile() = default;

void TBufferedFile::RaiseCorrupt() const {
  TDataEngine::Instance().RaiseError(kind_.corrupt_code, {.table = GetDisplayName()});
}

uint32_t TBufferedFile::MaxBuffers() const {
  int32_t size_limit = 0;
  int32_t count_limit = 0;
  BufferLimits(size_limit, count_limit);
  const uint64_t buffer_bytes = MemoryBufferSize();
  if (buffer_bytes == 0) return static_cast<uint32_t>(std::max(count_limit, 1));
  const uint64_t by_size = uint64_t(std::max(size_limit, 0)) / (buffer_bytes + sizeof(TBuffer));
  return static_cast<uint32_t>(
      std::max<uint64_t>(1, std::min<uint64_t>(by_size, uint64_t(std::max(count_limit, 0)))));
}

uint32_t TBufferedFile::ExistingBufferCount() {
  const uint64_t size = uint64_t(Size());
  const uint64_t on_disk = size > HeaderSize() ? (size - HeaderSize()) / DiskBufferSize() : 0;
  // Appended buffers stay in the cache until they are written.
  return uint32_t(std::min<uint64_t>(BufferCount(), std::max<uint64_t>(on_disk, highest_cached_)));
}

void TBufferedFile::ResetCache() {
  statistics_ = {};
  capacity_ = MaxBuffers();
  read_ahead_limit_ = std::max(1u, MaxReadAhead());
}

void TBufferedFile::CheckCanGrow() {
  if (EndOffset() + DiskBufferSize() > TDataEngine::Instance().MaxTableFileSize()) {
    TDataEngine::Instance().RaiseError(TESSIL_TABLEFULL, {.table = GetDisplayName()});
  }
}

TBuffer* TBufferedFile::GetBuffer(TDataCursor* cursor, int page_setup_index, uint32_t number,
                                  bool read_ahead, TReadDirection direction) {
  if (number == 0) RaiseCorrupt();
  if (number == BufferCount() + 1) return AppendBuffer(page_setup_index, number);
  if (TBuffer* hit = FindCached(number)) {
    MoveToHead(hit);
    ++statistics_.cache_hits;
    ++hit->pin_count;
    return hit;
  }
  if (!owner_.PrepareDiskRead(cursor)) return nullptr;
  return ReadBuffers(cursor, page_setup_index, number, read_ahead, direction);
}

void TBufferedFile::ReleaseBuffer(TBuffer* buffer) {
  if (buffer != nullptr && buffer->pin_count > 0) --buffer->pin_count;
}

TBuffer* TBufferedFile::AppendBuffer(int page_setup_index, uint32_t number) {
  CheckCanGrow();
  std::unique_ptr<TBuffer> buffer = ObtainBuffer(page_setup_index, number);
  TBuffer* appended = buffer.get();
  appended->pin_count = 1;
  InsertCached(std::move(buffer));
  ++statistics_.cache_hits;
  AddBufferCount();
  return appended;
}

TBuffer* TBufferedFile::ReadBuffers(TDataCursor* cursor, int page_setup_index, uint32_t number,
                                    bool read_ahead, TReadDirection direction) {
  const bool forward = direction == TReadDirection::kForward;
  uint32_t count = 1;
  if (read_ahead && direction != TReadDirection::kNone && number <= BufferCount()) {
    const uint32_t room = forward ? BufferCount() - number + 1 : number;
    count = std::clamp(std::min(ReadAheadCount(cursor), read_ahead_limit_), 1u, room);
  }
  const uint32_t first = forward || count == 1 ? number : number - count + 1;
  const uint64_t start = BufferOffset(first);
  const uint64_t length = uint64_t(count) * DiskBufferSize();
  ++statistics_.read_requests;

  TReadWindowGuard window(read_window_start_, read_window_length_, start, length);
  std::vector<uint8_t> staging(length);
  int32_t read = 0;
  {
    std::lock_guard access(AccessGuard());
    Seek(TSeekOrigin::kBegin, static_cast<int64_t>(start));
    read = ReadBytes(staging.data(), static_cast<int32_t>(length), true);
  }
  if (uint64_t(read) < length && !owner_.HoldsUnwrittenAppends()) {
    TDataEngine::Instance().RaiseError(TESSIL_READERR, {.table = GetDisplayName()});
  }
  ++statistics_.disk_reads;
  statistics_.bytes_read += uint64_t(read);
  LoadRun(staging, first, uint32_t(read) / DiskBufferSize(), page_setup_index, number);

  TBuffer* requested = FindCached(number);
  if (requested == nullptr || requested->pin_count == 0) RaiseCorrupt();
  MoveToHead(requested);
  return requested;
}

void TBufferedFile::LoadRun(std::vector<uint8_t>& staging, uint32_t first, uint32_t count,
                            int page_setup_index, uint32_t requested) {
  const uint32_t disk_size = DiskBufferSize();
  // A long run is a walk reading on, whose buffers are seldom read again
  // soon: remembering them would cost a copy each and push out of the
  // cipher's cache the pages and short reads that are.
  const bool recall = count <= kLongestRecalledRun;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = first + i;
    uint8_t* image = staging.data() + uint64_t(i) * disk_size;
    if (TBuffer* cached = FindCached(number)) {
      // A dirty or pinned copy is newer than the disk, or in use: keep it.
      if (!cached->dirty && cached->pin_count == 0) cached->LoadImage(image, recall);
      continue;
    }
    std::unique_ptr<TBuffer> buffer = ObtainBuffer(page_setup_index, number);
    buffer->LoadImage(image, recall);
    // Pinned at once, so that loading its neighbours cannot evict it.
    if (number == requested) buffer->pin_count = 1;
    InsertCached(std::move(buffer));
  }
}

std::unique_ptr<TBuffer> TBufferedFile::ObtainBuffer(int page_setup_index, uint32_t number) {
  std::unique_ptr<TBuffer> buffer;
  if (cached_.size() < capacity_) {
    buffer = NewBuffer();
  } else {
    TBuffer* victim = FindVictim();
    if (victim == nullptr && !owner_.InTransaction()) {
      FlushBuffers(true);
      victim = FindVictim();
    }
    if (victim != nullptr) {
      buffer = TakeCached(victim);
    } else {
      // Nothing to evict (a transaction keeps its changes): grow by a share
      // of the cache, so that the walk above runs once per so many new
      // buffers rather than on every one.
      capacity_ += std::max(kind_.growth_step, capacity_ / 4);
      buffer = NewBuffer();
    }
  }
  buffer->Clear(page_setup_index);
  buffer->buffer_number = number;
  buffer->pin_count = 0;
  return buffer;
}

TBuffer* TBufferedFile::FindVictim() {
  // A dirty buffer cannot be evicted until it is written, and inside a
  // transaction that is at its end: passed over, it goes to the head, so
  // that the next walks do not pass it again on every miss. The clean ones
  // keep their order, so the victim is the same. Inside a transaction, where
  // most of a long one's cache is dirty, the walk gives up after a few dirty
  // buffers and the cache grows instead: walking them all on every miss made
  // a transaction's changes cost the square of their number, and evicted the
  // neighbours a read had just brought in, the only clean buffers left.
  const bool in_transaction = owner_.InTransaction();
  uint32_t passed = 0;
  TBuffer* first_passed = nullptr;
  for (TBuffer* buffer = tail_; buffer != nullptr && buffer != first_passed;) {
    TBuffer* newer = buffer->newer_;
    if (!buffer->dirty && buffer->pin_count == 0) return buffer;
    if (buffer->dirty) {
      MoveToHead(buffer);
      if (first_passed == nullptr) first_passed = buffer;
      if (in_transaction && ++passed >= kDirtyPassedInTransaction) return nullptr;
    }
    buffer = newer;
  }
  return nullptr;
}

TBuffer* TBufferedFile::FindCached(uint32_t number) {
  uint32_t depth = kind_.recent_search_depth;
  for (TBuffer* buffer = head_; buffer != nullptr && depth > 0; buffer = buffer->older_, --depth) {
    if (buffer->buffer_number == number) return buffer;
  }
  // Reading on asks for numbers past every cached one, found at no cost.
  if (number > highest_cached_) return nullptr;
  const auto it = cached_.find(number);
  return it != cached_.end() ? it->second.get() : nullptr;
}

void TBufferedFile::InsertCached(std::unique_ptr<TBuffer> buffer) {
  LinkAtHead(buffer.get());
  const uint32_t number = buffer->buffer_number;
  highest_cached_ = std::max(highest_cached_, number);
  if (spare_node_.empty()) {
    cached_.emplace(number, std::move(buffer));
    return;
  }
  spare_node_.key() = number;
  spare_node_.mapped() = std::move(buffer);
  cached_.insert(std::move(spare_node_));
}

std::unique_ptr<TBuffer> TBufferedFile::TakeCached(TBuffer* buffer) {
  const auto it = cached_.find(buffer->buffer_number);
  if (it == cached_.end() || it->second.get() != buffer) RaiseCorrupt();
  spare_node_ = cached_.extract(it);
  std::unique_ptr<TBuffer> taken = std::move(spare_node_.mapped());
  Unlink(buffer);
  return taken;
}

void TBufferedFile::LinkAtHead(TBuffer* buffer) {
  buffer->older_ = head_;
  buffer->newer_ = nullptr;
  if (head_ != nullptr) head_->newer_ = buffer;
  head_ = buffer;
  if (tail_ == nullptr) tail_ = buffer;
}

void TBufferedFile::Unlink(TBuffer* buffer) {
  (buffer->newer_ != nullptr ? buffer->newer_->older_ : head_) = buffer->older_;
  (buffer->older_ != nullptr ? buffer->older_->newer_ : tail_) = buffer->newer_;
  buffer->newer_ = buffer->older_ = nullptr;
}

void TBufferedFile::MoveToHead(TBuffer* buffer) {
  if (buffer == head_) return;
  Unlink(buffer);
  LinkAtHead(buffer);
}

}  // namespace tessil
