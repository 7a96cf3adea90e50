// TIndexPath: the way from the root of one index down to a leaf position, one
// page number and 0-based slot per level, root first. The leaf slot may be
// one past the leaf's last entry: the position then lies before the first
// entry of the next leaf (or after the last key of the index).
#pragma once

#include <array>
#include <cstdint>

#include "engine/index/index_layout.h"

namespace tessil {

struct TIndexPathLevel {
  uint32_t page = 0;
  uint32_t slot = 0;
};

struct TIndexPath {
  uint8_t index = 0;
  uint32_t depth = 0;    // levels in use; 0 for an empty index
  uint32_t pointer = 0;  // the record slot of the key found, when found
  std::array<TIndexPathLevel, kMaxTreeDepth> levels{};

  // Requires depth > 0.
  const TIndexPathLevel& Leaf() const { return levels[depth - 1]; }
};

}  // namespace tessil
