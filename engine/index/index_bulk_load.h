// TIndexBulkLoad: builds the B+-tree of an empty index from keys handed over
// in ascending order, bottom up. Inserting sorted keys one by one would
// descend the tree for every key and split each leaf in half as it fills,
// leaving every leaf half empty; here each leaf is filled to the brim in
// turn, and each branch level is laid over the finished level below.
//
// Life cycle: construct on an index whose root is 0 -> Add every key in
// ascending order -> Finish, which builds the branches and sets the root.
// Until Finish the index has no root: a failure part-way (9479 for a full
// file) leaves pages that belong to no tree, and the caller drops the
// table's caches as it does for every failed build.
//
// Invariants of the tree it builds (those of TIndexTree):
//  1. Leaves are linked left to right and hold the keys in order; every
//     branch entry holds its child's first key and subtree count.
//  2. The branches of a level share its entries out evenly, so that no
//     branch but the root holds less than half its capacity.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/index/pinned_page.h"

namespace tessil {

class TIndexFile;

class TIndexBulkLoad {
 public:
  // Requires index `index` to be defined and empty.
  TIndexBulkLoad(TIndexFile& file, uint8_t index);

  // Appends `key` pointing to record slot `slot`. Raises 9729 for a key that
  // is not above the one before it, 9479 when the file is full.
  void Add(const uint8_t* key, uint32_t slot);
  // Builds the branch levels and makes the top page the index's root.
  void Finish();

 private:
  // A finished page as its parent will point to it.
  struct TChildren {
    std::vector<uint8_t> first_keys;  // KeySize bytes each
    std::vector<uint32_t> pages;
    std::vector<uint32_t> counts;
  };

  void StartLeaf();
  void CloseLeaf();
  // One branch level over `below`, its pages linked left to right; `last`
  // is left holding the level's last page.
  TChildren BuildBranches(const TChildren& below, TPinnedPage& last);
  // Links `page` after the page before it on the same level.
  static void Link(TPinnedPage& previous, TPage& page);
  static void Note(TChildren& children, const TPage& page, uint16_t key_size);

  TIndexFile& file_;
  uint8_t index_;
  uint16_t key_size_;
  bool counts_;
  TPinnedPage leaf_;
  TPinnedPage previous_leaf_;
  TChildren leaves_;
};

}  // namespace tessil
