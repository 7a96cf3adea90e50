/*
 * Keeps each open value in a map from a negative handle to the buffer it owns. Add takes handles
 * from a process-wide counter. Find refuses non-negative locations and buffers whose mark fails.
 * FreeWhere erases the entries a predicate picks.
 */
#include "engine/cursors/blob_buffer_list.h"

#include <atomic>
#include <cassert>
#include <limits>

namespace tessil {
namespace {

// -1, -2, ... down to the most negative number but one, then -1 again.
int32_t NextHandle() {
  static std::atomic<uint32_t> opens{0};
  constexpr uint32_t kHandles = uint32_t(std::numeric_limits<int32_t>::max());
  // kHandles is 2,147,483,647: counter 0 gives -1, counter 2,147,483,646 gives -2,147,483,647, and
  // counter 2,147,483,647 gives -1 again.
  return -int32_t(opens.fetch_add(1, std::memory_order_relaxed) % kHandles) - 1;
}

}  // namespace

TBlobBuffer* TBlobBufferList::Find(int32_t location) const {
  if (location >= 0) return nullptr;
  const auto found = buffers_.find(location);
  if (found == buffers_.end() || !TSafeObject::IsValid(found->second.get())) return nullptr;
  return found->second.get();
}

int32_t TBlobBufferList::Add(std::unique_ptr<TBlobBuffer> buffer) {
  assert(!Full() && "Invariant 1: at most kMaxOpen values are open");
  int32_t handle = NextHandle();
  // Once the counter has come round, a handle still held by an open value is skipped, which keeps
  // invariant 2.
  while (buffers_.contains(handle))
    handle = NextHandle();
  buffers_.emplace(handle, std::move(buffer));
  return handle;
}

void TBlobBufferList::FreeWhere(const std::function<bool(const TBlobBuffer&)>& doomed) {
  std::erase_if(buffers_, [&](const auto& entry) { return doomed(*entry.second); });
}

}  // namespace tessil
