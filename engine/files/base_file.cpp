/*
 * Keeps the handles of one open file and the byte ranges locked in it. Open and Recreate, under
 * access_guard_, open the storage for the first handle and number handles by counting up from
 * last_handle_. Close and CloseAllHandles release the storage, and all range locks with it, when
 * the last handle goes. Each handle keeps its own position, which Read, Write and Seek move.
 * range_locks_ maps each locked range's first byte to its last byte and length, with no two ranges
 * overlapping, and is changed only under range_guard_. ReleaseStorage takes range_guard_ while
 * access_guard_ is held.
 */
#include "engine/files/base_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "engine/core/data_engine.h"

namespace tessil {
namespace {

// OpenCount is a 16-bit number.
constexpr size_t kMaxOpenCount = std::numeric_limits<uint16_t>::max();
// Used to reject a position or range whose last byte would not fit in int64_t.
constexpr int64_t kMaxPosition = std::numeric_limits<int64_t>::max();

}  // namespace

int32_t TBaseFile::Recreate(TExistingFile existing) {
  std::lock_guard guard(access_guard_);
  // The storage cannot be replaced while any handle is still open.
  if (!handles_.empty()) return Fail(EACCES);
  if (const int32_t code = CheckHandleRoom(); code < 0) return code;
  if (const int32_t code = CreateStorage(existing); code < 0) return code;
  options_.read_only = false;
  options_.read_only_forced = false;
  return AddHandle(false);
}

int32_t TBaseFile::Open() {
  std::lock_guard guard(access_guard_);
  if (const int32_t code = CheckHandleRoom(); code < 0) return code;
  if (handles_.empty()) {
    options_.read_only_forced = false;
    // The storage is opened only for the first handle; later handles share it.
    if (const int32_t code = OpenStorage(); code < 0) return code;
  }
  // Once the storage or an earlier open makes read_only true, every later handle is read-only as
  // well.
  options_.read_only = options_.read_only || StorageIsReadOnly();
  return AddHandle(options_.read_only);
}

bool TBaseFile::Close(int32_t handle) {
  std::lock_guard guard(access_guard_);
  const auto it = FindHandle(handle);
  if (it == handles_.end()) return false;
  handles_.erase(it);
  if (handles_.empty()) ReleaseStorage();
  return true;
}

void TBaseFile::CloseAllHandles() {
  std::lock_guard guard(access_guard_);
  if (handles_.empty()) return;
  handles_.clear();
  ReleaseStorage();
}

void TBaseFile::ReleaseStorage() {
  std::lock_guard guard(range_guard_);
  range_locks_.clear();
  CloseStorage();
}

int32_t TBaseFile::Read(int32_t handle, void* buffer, int32_t count) {
  std::lock_guard guard(access_guard_);
  const auto entry = FindHandle(handle);
  if (entry == handles_.end()) return IoFailure(EBADF);
  if (count < 0) return IoFailure(EINVAL);
  const int32_t done = ReadAt(entry->position, buffer, count);
  // Only bytes actually moved advance the position; a failure or end of file leaves it where it
  // was.
  if (done > 0) entry->position += done;
  return done;
}

int32_t TBaseFile::Write(int32_t handle, const void* buffer, int32_t count) {
  std::lock_guard guard(access_guard_);
  const auto entry = FindHandle(handle);
  if (entry == handles_.end()) return IoFailure(EBADF);
  if (entry->read_only) return IoFailure(EACCES);
  if (count < 0) return IoFailure(EINVAL);
  // A zero-count write cuts the file at the handle's position instead of writing.
  if (count == 0) return Truncate(entry->position) ? 0 : -1;
  // Rejects writes whose end would overflow int64_t before any bytes are moved.
  if (entry->position > kMaxPosition - count) return IoFailure(EFBIG);
  const int32_t done = WriteAt(entry->position, buffer, count);
  if (done > 0) entry->position += done;
  return done;
}

int64_t TBaseFile::Seek(int32_t handle, TSeekOrigin origin, int64_t offset) {
  std::lock_guard guard(access_guard_);
  const auto entry = FindHandle(handle);
  if (entry == handles_.end()) return IoFailure(EBADF);
  int64_t base = 0;
  if (origin == TSeekOrigin::kCurrent) base = entry->position;
  if (origin == TSeekOrigin::kEnd) base = Size();
  // A negative size means Size() failed.
  if (base < 0) return -1;
  int64_t position = 0;
  // For example, position 100 with an offset of -150 gives -50, which is rejected with EINVAL.
  if (__builtin_add_overflow(base, offset, &position) || position < 0) return IoFailure(EINVAL);
  entry->position = position;
  return position;
}

bool TBaseFile::LockRange(int64_t length, int64_t offset) {
  std::lock_guard guard(range_guard_);
  return InsertRangeLock(length, offset);
}

// The range is found by its start alone; the length it was locked with is fetched and dropped.
bool TBaseFile::UnlockRange(int64_t /*length*/, int64_t offset) {
  std::lock_guard guard(range_guard_);
  int64_t locked_length = 0;
  return RemoveRangeLock(offset, locked_length);
}

bool TBaseFile::AbsorbRangeLocks(int64_t length, int64_t offset,
                                 const std::vector<int64_t>& owned) {
  std::lock_guard guard(range_guard_);
  if (!CanAbsorbRangeLocks(length, offset, owned)) return false;
  AbsorbEntries(length, offset, owned);
  return true;
}

bool TBaseFile::UnlockRangeExcept(int64_t length, int64_t offset,
                                  const std::vector<int64_t>& kept) {
  std::lock_guard guard(range_guard_);
  return SplitEntry(length, offset, kept);
}

int TBaseFile::OpenCount() {
  std::lock_guard guard(access_guard_);
  return static_cast<int>(handles_.size());
}

int32_t TBaseFile::CheckHandleRoom() {
  // Handle numbers are never reused, so room needs both fewer than 65535 open handles and a
  // last_handle_ that can still grow.
  if (handles_.size() < kMaxOpenCount && last_handle_ < std::numeric_limits<int32_t>::max())
    return 0;
  return Fail(EMFILE);
}

int32_t TBaseFile::AddHandle(bool read_only) {
  handles_.push_back({++last_handle_, 0, read_only});
  return last_handle_;
}

int32_t TBaseFile::Fail(int os_error) {
  // Returns the recorded error code negated, where IoFailure returns plain -1.
  return -engine_.RecordOSError(os_error);
}

int32_t TBaseFile::FailWithErrno() {
  return -engine_.RecordOSError();
}

bool TBaseFile::InsertRangeLock(int64_t length, int64_t offset) {
  // For example, offset 10 and length 5 give a last byte of 14; a length of 0 or less, or a last
  // byte past int64_t's limit, is refused.
  if (length <= 0 || offset < 0 || offset > kMaxPosition - (length - 1)) return false;
  const int64_t end = offset + length - 1;
  const auto at = range_locks_.lower_bound(offset);
  // A range starting anywhere from offset through end overlaps this one.
  if (at != range_locks_.end() && at->first <= end) return false;  // also an equal start
  // A range starting earlier overlaps when it reaches offset.
  if (at != range_locks_.begin() && std::prev(at)->second.end >= offset) return false;
  range_locks_.emplace_hint(at, offset, TRangeLock{end, length});
  return true;
}

bool TBaseFile::RemoveRangeLock(int64_t offset, int64_t& length) {
  const auto at = range_locks_.find(offset);
  if (at == range_locks_.end()) return false;
  length = at->second.length;
  range_locks_.erase(at);
  return true;
}

bool TBaseFile::CanAbsorbRangeLocks(int64_t length, int64_t offset,
                                    const std::vector<int64_t>& owned) const {
  if (length <= 0 || offset < 0 || offset > kMaxPosition - (length - 1)) return false;
  const int64_t end = offset + length - 1;
  auto at = range_locks_.lower_bound(offset);
  // A range that starts before offset but reaches into it cannot be absorbed whole.
  if (at != range_locks_.begin() && std::prev(at)->second.end >= offset) return false;
  size_t inside = 0;
  for (; at != range_locks_.end() && at->first <= end; ++at, ++inside) {
    // Every entry starting inside the range must also end inside it.
    if (at->second.end > end) return false;
  }
  // Distinct starts, each an entry inside the range: then they are all of them.
  return inside == owned.size() && std::all_of(owned.begin(), owned.end(), [&](int64_t start) {
           return start >= offset && start <= end && range_locks_.contains(start);
         });
}

void TBaseFile::AbsorbEntries(int64_t length, int64_t offset, const std::vector<int64_t>& owned) {
  const TRangeLock range{offset + length - 1, length};
  if (owned.empty()) {
    // With nothing owned, the range simply becomes a new entry.
    range_locks_.emplace(offset, range);
    return;
  }
  // The range takes over the node of an entry it absorbs: nothing here can
  // fail once the OS holds the range.
  auto node = range_locks_.extract(owned.front());
  for (auto start = owned.begin() + 1; start != owned.end(); ++start)
    range_locks_.erase(*start);
  node.key() = offset;
  node.mapped() = range;
  range_locks_.insert(std::move(node));
}

bool TBaseFile::SplitEntry(int64_t length, int64_t offset, const std::vector<int64_t>& kept) {
  const auto at = range_locks_.find(offset);
  // Only an exact entry can be split: it must match both in start and in length.
  if (at == range_locks_.end() || at->second.length != length) return false;
  const int64_t end = at->second.end;
  if (!std::all_of(kept.begin(), kept.end(),
                   [&](int64_t byte) { return byte >= offset && byte <= end; })) {
    return false;
  }
  // Made apart first: when that fails, nothing has changed.
  std::map<int64_t, TRangeLock> pieces;
  for (const int64_t byte : kept)
    pieces.emplace(byte, TRangeLock{byte, 1});
  range_locks_.erase(at);
  range_locks_.merge(pieces);
  return true;
}

std::vector<std::pair<int64_t, int64_t>> TBaseFile::RangesBetween(int64_t length, int64_t offset,
                                                                  std::vector<int64_t> kept) {
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  std::vector<std::pair<int64_t, int64_t>> ranges;
  int64_t from = offset;
  for (const int64_t byte : kept) {
    // For example, offset 10, length 10 and kept bytes {12, 15} give (10, 2), (13, 2) and (16, 4),
    // as (start, length) pairs.
    if (byte > from) ranges.emplace_back(from, byte - from);
    from = byte + 1;
  }
  const int64_t end = offset + length;  // one past the range
  if (end > from) ranges.emplace_back(from, end - from);
  return ranges;
}

std::vector<TBaseFile::THandle>::iterator TBaseFile::FindHandle(int32_t number) {
  // A linear search over the open handles.
  return std::find_if(handles_.begin(), handles_.end(),
                      [number](const THandle& entry) { return entry.number == number; });
}

int32_t TBaseFile::IoFailure(int os_error) {
  // The error is recorded; callers get -1 rather than the negated code that Fail returns.
  engine_.RecordOSError(os_error);
  return -1;
}

}  // namespace tessil
