// TIndexTreeCheck: one index's B+-tree walked whole, for what searching
// for each record's key does not see: the page types of each level, the
// subtree counts of every branch entry, the order of the keys from leaf to
// leaf and the sibling links between the leaves. Every page number is
// checked against the file and every page may be met once, so a damaged
// tree ends the walk instead of sending it round.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/index/index_file.h"

namespace tessil {

class TIndexTreeCheck {
 public:
  TIndexTreeCheck(TIndexFile& file, uint8_t index) : file_(file), index_(index) {}

  // The keys the tree holds. Raises 8965 (TESSIL_INDEXCORRUPT) for any
  // fault of its structure.
  uint64_t CountKeys();

 private:
  // The keys below `page_number`, a page `depth` levels down.
  uint64_t CheckSubtree(uint32_t page_number, uint32_t depth);
  void CheckLeaf(const TPage& page, uint32_t page_number);
  void CheckLeafLinks();

  TIndexFile& file_;
  uint8_t index_;
  std::unordered_set<uint32_t> met_;
  std::vector<uint32_t> leaves_;
  std::vector<uint8_t> last_key_;
};

}  // namespace tessil
