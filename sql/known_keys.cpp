#include "sql/known_keys.h"

namespace tessil {

namespace {
// What a set entry costs beside the key's bytes, roughly: the node, its
// string and the bucket.
constexpr size_t kEntryOverhead = 64;
}  // namespace

bool TKnownKeys::Known(const std::vector<uint8_t>& key) const {
  return keys_.contains(Text(key));
}

void TKnownKeys::Remember(const std::vector<uint8_t>& key) {
  const size_t cost = key.size() + kEntryOverhead;
  if (bytes_ + cost > budget_) return;
  if (keys_.insert(Text(key)).second) bytes_ += cost;
}

}  // namespace tessil
