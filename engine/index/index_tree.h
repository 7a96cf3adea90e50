// TIndexTree: the B+-tree of one index of an index file, for the length of
// one operation: searching, inserting and deleting keys, and the positions
// and counts that the per-entry subtree counts give.
//
// What it holds: the path of the operation, one pinned page per level from
// the root down, with the slot taken on each level. Pins are given back when
// the tree goes away.
//
// Tree invariants (broken ones raise 8965 where they are met):
//  1. The root has type 0 (branch) or 3 (leaf); every other page type 1 or
//     2; all leaves lie at the same depth, at most 64.
//  2. Keys ascend strictly in index order within a page and from each leaf
//     to the next; no two keys compare equal.
//  3. A branch entry's key is the first key of its child, and its count the
//     number of leaf entries below it (the full-text index keeps no counts).
//  4. Pages of one level are doubly linked left to right, 0 at both ends.
//  5. No page is empty; a branch that is not the root holds at least half
//     its capacity unless its parent has no other child to lend or merge.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/index/index_path.h"
#include "engine/index/pinned_page.h"

namespace tessil {

class TIndexFile;
class TKeyLayout;
class TPage;

class TIndexTree {
 public:
  // Raises 8965 for an undefined or damaged index definition.
  TIndexTree(TIndexFile& file, uint8_t index);

  // See TIndexFile::FindKey, InsertKey, DeleteKey, KeyPosition and KeyCount.
  bool Find(const uint8_t* key, TIndexPath& path);
  void Insert(const uint8_t* key, uint32_t pointer);
  void Delete(const uint8_t* key);
  uint32_t Position(const TIndexPath& path);
  uint32_t Count();

 private:
  struct TLevel {
    TPinnedPage page;
    uint32_t slot = 0;  // branch: the entry descended through; leaf: entries <= key
    TPinnedPage right;  // the right neighbour of a page about to split
  };

  // Walks from the root towards `key`, pinning a page per level. Returns
  // whether the leaf holds `key`; false with depth 0 for an empty index.
  bool Descend(const uint8_t* key);
  // The number of entries of `page` that are <= `key`; `equal` tells whether
  // the last of them equals it.
  uint32_t UpperBound(const TPage& page, const uint8_t* key, bool& equal) const;
  // The root, of a root type and with entries, or child `slot` of `parent`,
  // a branch or a leaf with entries (8965 otherwise).
  TPinnedPage ReadRoot();
  TPinnedPage ReadChild(const TPage& parent, uint32_t slot);
  TPage& PageAt(uint32_t level) { return *levels_[level].page; }
  // Adds `delta` to the count of every branch entry on the path.
  void AdjustCounts(int32_t delta);
  // The first key of the page at `level` changed: copy it up for as long as
  // the changed entry is first in its page.
  void FixSeparators(uint32_t level);
  // Unlinks `page` from its neighbours on the same level.
  void Unlink(TPage& page);

  // Insertion (index_tree_insert.cpp).
  void InsertIntoEmpty(const uint8_t* key, uint32_t pointer);
  // Takes, before any page changes, what the splits of inserting `key` will
  // need: a new page per split (and a new root), and the right neighbour of
  // every page that splits. Raises 9479 or 8965 with nothing changed.
  void PrepareSplits(const uint8_t* key);
  void ReserveSpares(uint32_t count);
  void SplitUpward(uint32_t level);
  TPinnedPage Split(uint32_t level);
  void BalancePacked(TPage& left, TPage& right);
  void NewRoot(TPage& left, TPage& right);

  // Deletion (index_tree_delete.cpp).
  void RemovePage(uint32_t level);
  void RemoveFromBranch(uint32_t level);
  void CollapseRoot();
  void Rebalance(uint32_t level);
  void MergeInto(uint32_t level, TPage& neighbour, uint32_t neighbour_slot);
  void Borrow(uint32_t level, TPage& neighbour, uint32_t neighbour_slot);

  // Positions of the full-text index, which keeps no counts: leaf entries
  // before leaf `stop` (all of them for 0).
  uint32_t LeafEntriesBefore(uint32_t stop);

  TIndexFile& file_;
  uint8_t index_;
  const TKeyLayout& layout_;
  bool counts_;
  std::array<TLevel, kMaxTreeDepth> levels_;
  uint32_t depth_ = 0;
  std::vector<TPinnedPage> spares_;
};

}  // namespace tessil
