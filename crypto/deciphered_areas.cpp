/*
 * Keeps recently deciphered areas in a list ordered by use, with a multimap from a hash of the
 * enciphered bytes to list iterators. Recall and Remember both hash outside the mutex and search
 * under it. A hit moves its area to the front, and Remember drops areas from the back until the
 * new one fits. Plain bytes are wiped when an area is dropped or the object is destroyed.
 */
#include "crypto/deciphered_areas.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>

#include "crypto/secure_wipe.h"

namespace tessil {

// Wipes the plain bytes of every area still held.
TDecipheredAreas::~TDecipheredAreas() {
  for (TArea& area : areas_)
    SecureWipe(area.plain.data(), area.plain.size());
}

// The hash only narrows the search, the bytes are compared in full; so it
// takes the ends of the area alone. Under chaining every enciphered block
// depends on the ones before it, so the tail tells areas apart.
uint64_t TDecipheredAreas::HashOf(const uint8_t* bytes, size_t length) {
  constexpr size_t kEndBytes = 32;
  char ends[2 * kEndBytes + sizeof(length)];
  // For a 10-byte area, taken is 10, so the whole area is copied twice, followed by the length: 28
  // bytes are hashed with an 8-byte size_t.
  const size_t taken = std::min(length, kEndBytes);
  std::memcpy(ends, bytes, taken);
  std::memcpy(ends + taken, bytes + length - taken, taken);
  std::memcpy(ends + 2 * taken, &length, sizeof(length));
  return std::hash<std::string_view>{}({ends, 2 * taken + sizeof(length)});
}

TDecipheredAreas::TAreaList::iterator TDecipheredAreas::Find(uint64_t hash,
                                                             const uint8_t* enciphered,
                                                             size_t length) {
  // Several areas can share a hash, so each candidate is compared by size and full contents.
  const auto [first, last] = by_hash_.equal_range(hash);
  for (auto candidate = first; candidate != last; ++candidate) {
    const TArea& known = *candidate->second;
    if (known.enciphered.size() == length &&
        std::memcmp(known.enciphered.data(), enciphered, length) == 0) {
      return candidate->second;
    }
  }
  return areas_.end();
}

bool TDecipheredAreas::Recall(uint8_t* area, size_t length) {
  if (length == 0 || length > kMaxAreaSize) return false;
  const uint64_t hash = HashOf(area, length);
  const std::lock_guard lock(mutex_);
  const TAreaList::iterator found = Find(hash, area, length);
  if (found == areas_.end()) return false;
  std::memcpy(area, found->plain.data(), length);
  // Moving the area to the front marks it most recently used, and splice keeps the iterator stored
  // in by_hash_ valid.
  areas_.splice(areas_.begin(), areas_, found);
  return true;
}

void TDecipheredAreas::Remember(const uint8_t* enciphered, const uint8_t* plain, size_t length) {
  if (length == 0 || length > kMaxAreaSize) return;
  const uint64_t hash = HashOf(enciphered, length);
  const std::lock_guard lock(mutex_);
  // Another thread may have remembered the same bytes after this thread's Recall missed, so the
  // search is repeated under the lock. A duplicate would be counted twice in bytes_.
  if (Find(hash, enciphered, length) != areas_.end()) return;  // another thread was first
  // The list is never empty here: length is at most kMaxAreaSize, so bytes_ + length can exceed
  // kMaxBytes only while bytes_ is above zero.
  while (bytes_ + length > kMaxBytes)
    DropLeastRecent();
  areas_.push_front({hash, {enciphered, enciphered + length}, {plain, plain + length}});
  by_hash_.emplace(hash, areas_.begin());
  bytes_ += length;
}

void TDecipheredAreas::DropLeastRecent() {
  const TAreaList::iterator oldest = std::prev(areas_.end());
  // Only the entry pointing at this list element is erased, not others that share its hash.
  const auto [first, last] = by_hash_.equal_range(oldest->hash);
  for (auto entry = first; entry != last; ++entry) {
    if (entry->second == oldest) {
      by_hash_.erase(entry);
      break;
    }
  }
  bytes_ -= oldest->plain.size();
  SecureWipe(oldest->plain.data(), oldest->plain.size());
  areas_.erase(oldest);
}

}  // namespace tessil
