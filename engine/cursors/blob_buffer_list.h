// TBlobBufferList: the BLOB values a cursor holds open, each under a handle
// that record buffers carry as a negative location. Handles are numbers
// given out in turn rather than memory addresses (which do not fit the
// 4-byte location), counted for the whole process rather than per list: a
// stale handle of a freed value, or one that a record took from another
// cursor, matches nothing for the next two thousand million opens.
//
// Invariants:
//  1. At most kMaxOpen values are open.
//  2. Every handle given out is negative and names at most one open value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/cursors/blob_buffer.h"

namespace tessil {

class TBlobBufferList {
 public:
  static constexpr size_t kMaxOpen = 128;

  bool Full() const { return buffers_.size() >= kMaxOpen; }
  bool Empty() const { return buffers_.empty(); }
  // The open value whose handle `location` is; nullptr for any other.
  TBlobBuffer* Find(int32_t location) const;
  // Takes `buffer` in and returns its handle. Requires !Full().
  int32_t Add(std::unique_ptr<TBlobBuffer> buffer);
  void Free(int32_t handle) { buffers_.erase(handle); }
  // Frees every value `doomed` picks.
  void FreeWhere(const std::function<bool(const TBlobBuffer&)>& doomed);
  void Clear() { buffers_.clear(); }

 private:
  std::map<int32_t, std::unique_ptr<TBlobBuffer>> buffers_;
};

}  // namespace tessil
