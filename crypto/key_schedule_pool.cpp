/*
 * Keeps at most kMaxKeys entries in a list ordered by use, searched linearly under one mutex. A
 * hit is moved to the front and a miss is inserted there, so the context is always built from the
 * front entry, which belongs to `key`.
 */
#include "crypto/key_schedule_pool.h"

#include <algorithm>

#include "crypto/secure_wipe.h"

namespace tessil {

TKeySchedulePool::TEntry::~TEntry() {
  SecureWipe(key.data(), key.size());
}

TKeySchedulePool& TKeySchedulePool::Instance() {
  static TKeySchedulePool pool;
  return pool;
}

std::unique_ptr<TCipherContext> TKeySchedulePool::MakeContext(std::span<const uint8_t> key) {
  std::lock_guard guard(mutex_);
  auto found = std::find_if(entries_.begin(), entries_.end(), [&key](const TEntry& entry) {
    return std::equal(entry.key.begin(), entry.key.end(), key.begin(), key.end());
  });
  if (found == entries_.end()) {
    // When the pool is full, the least recently used entry at the back is destroyed, and its key
    // is wiped, before the new entry goes in.
    if (entries_.size() == kMaxKeys) entries_.pop_back();
    TEntry& entry = entries_.emplace_front();
    entry.key.assign(key.begin(), key.end());
    entry.schedule = std::make_unique<TBlowfish>(key.data(), key.size());
    entry.areas = std::make_shared<TDecipheredAreas>();
  } else {
    entries_.splice(entries_.begin(), entries_, found);
  }
  const TEntry& entry = entries_.front();
  // Each context gets its own clone of the schedule, and with it its own chaining value, plus a
  // share of the entry's areas.
  return std::make_unique<TCipherContext>(entry.schedule->Clone(), entry.areas);
}

void TKeySchedulePool::Clear() {
  std::lock_guard guard(mutex_);
  entries_.clear();
}

size_t TKeySchedulePool::KeyCount() {
  std::lock_guard guard(mutex_);
  return entries_.size();
}

}  // namespace tessil
