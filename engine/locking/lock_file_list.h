// The table list at the start of a lock file:
//   change counter (4) | L (4) | names in slot order, each a length byte and
//   its characters (L - 4 bytes)
// L counts its own four bytes. The counter moves with every change of the
// list; the successor of 2,147,483,647 is 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/engine_file.h"
#include "engine/locking/lock_layout.h"

namespace tessil::lock_file_list {

inline constexpr int64_t kCounterAt = 0;
inline constexpr int32_t kCounterSize = 4;
inline constexpr int32_t kLengthSize = 4;
inline constexpr int32_t kNamesAt = kCounterSize + kLengthSize;
inline constexpr int32_t kMaxNameSize = 255;
// The most name bytes a sound list holds: every slot taken by a longest name.
inline constexpr int32_t kMaxNamesSize = TLockLayout::kMaxTables * (1 + kMaxNameSize);

// The list as one read of the file's start found it. That read covers the
// header and a list of usual length, so that checking whether the list moved
// costs one system call.
class TListImage {
 public:
  TListImage(TEngineFile& file, std::string_view database);

  // Whether the file holds a list: a shorter one is still being made (or its
  // maker died before writing it).
  bool IsWritten() const { return bytes_.size() >= size_t(kNamesAt); }
  // The change counter. Requires IsWritten().
  int32_t Counter() const;
  // The names, reading the rest of the list when the first read did not hold
  // it. Raises 8961 (TESSIL_HEADERCORRUPT) naming the lock file and
  // `database` when L, a name length or the number of names does not fit the
  // file or the limits.
  std::vector<std::string> Names();

 private:
  [[noreturn]] void RaiseDamaged() const;

  TEngineFile& file_;
  std::string_view database_;
  std::vector<uint8_t> bytes_;
};

// Writes the counter, L and `names` (each at most kMaxNameSize bytes) from
// offset 0. Raises 9218 (TESSIL_WRITEERR) when the write fails.
void Write(TEngineFile& file, int32_t counter, const std::vector<std::string>& names);
int32_t NextCounter(int32_t counter);

}  // namespace tessil::lock_file_list
