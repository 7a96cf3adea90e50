#include "engine/cursors/blob_buffer_list.h"

#include <cassert>
#include <limits>

namespace tessil {

TBlobBuffer* TBlobBufferList::Find(int32_t location) const {
  if (location >= 0) return nullptr;
  const auto found = buffers_.find(location);
  if (found == buffers_.end() || !TSafeObject::IsValid(found->second.get())) return nullptr;
  return found->second.get();
}

int32_t TBlobBufferList::Add(std::unique_ptr<TBlobBuffer> buffer) {
  assert(!Full() && "Invariant 1: at most kMaxOpen values are open");
  do {
    last_handle_ = last_handle_ == std::numeric_limits<int32_t>::min() + 1 ? -1 : last_handle_ - 1;
  } while (buffers_.contains(last_handle_));
  buffers_.emplace(last_handle_, std::move(buffer));
  return last_handle_;
}

void TBlobBufferList::FreeWhere(const std::function<bool(const TBlobBuffer&)>& doomed) {
  std::erase_if(buffers_, [&](const auto& entry) { return doomed(*entry.second); });
}

}  // namespace tessil
