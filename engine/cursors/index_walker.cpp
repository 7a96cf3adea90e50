/*
 * Finds and moves between leaf entries of one index's page tree. Each search starts at the root
 * and checks every page it reads. While choosing a child, it adds up the subtree counts of the
 * children it passes over, so an entry's sequence number comes out without reading other leaves.
 * Take copies the leaf, slot, key and the leaf's record slots into a spot. Step and Seek then
 * follow sibling links from that spot, and CheckNeighbour checks each link before the walk goes
 * on.
 */
#include "engine/cursors/index_walker.h"

#include <algorithm>
#include <cstring>

#include "engine/index/page.h"

namespace tessil {

TIndexWalker::TIndexWalker(TIndexFile& file, uint8_t index, const TCursorKeys& keys)
    : file_(file), index_(index), keys_(keys) {}

TPinnedPage TIndexWalker::Root() {
  const uint32_t root = file_.RootPage(index_);
  if (root == 0) return {};
  TPinnedPage page = file_.ReadPage(index_, root);
  // An empty tree has root page 0, so a root page that is not marked as root, or that holds no
  // entries, can only be damage.
  if (!page->IsRoot() || page->EntryCount() == 0) file_.RaiseIndexCorrupt();
  return page;
}

TPinnedPage TIndexWalker::Child(const TPage& branch, uint32_t slot) {
  TPinnedPage child = file_.ReadPage(index_, branch.Pointer(slot));
  const bool tree_page = child->Type() == TPageType::kBranch || child->Type() == TPageType::kLeaf;
  if (!tree_page || child->EntryCount() == 0) file_.RaiseIndexCorrupt();
  return child;
}

// Binary search over the page's sorted keys. With keys 10, 20, 20, 30 and key 20, kLower stops at
// 1 and kUpper at 3; with equal keys, kUpper moves past them.
uint32_t TIndexWalker::Bound(const TPage& page, const uint8_t* key, TBound bound) const {
  uint32_t low = 0;
  uint32_t count = page.EntryCount();
  while (count > 0) {
    const uint32_t half = count / 2;
    const int order = keys_.Compare(page.Key(low + half), key);
    if (order < 0 || (order == 0 && bound == TBound::kUpper)) {
      low += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return low;
}

TPinnedPage TIndexWalker::DescendTo(const uint8_t* key, uint64_t& before) {
  TPinnedPage page = Root();
  for (uint32_t depth = 1; page && !page->IsLeaf(); ++depth) {
    // The depth cap stops a chain of pointers that loops back on itself from descending for ever.
    if (depth == kMaxTreeDepth) file_.RaiseIndexCorrupt();
    // A branch entry's key is the first key of its child: the child to take
    // is the last one starting at or before `key`.
    const uint32_t at_or_below = Bound(*page, key, TBound::kUpper);
    // With branch keys 10, 40, 70 and key 50, kUpper gives 2, so the walk takes child 1. A key
    // below 10 gives 0 and still takes child 0.
    const uint32_t slot = at_or_below == 0 ? 0 : at_or_below - 1;
    for (uint32_t i = 0; i < slot; ++i)
      before += page->Count(i);
    page = Child(*page, slot);
  }
  return page;
}

TPinnedPage TIndexWalker::DescendToEdge(bool last, uint64_t& before) {
  TPinnedPage page = Root();
  for (uint32_t depth = 1; page && !page->IsLeaf(); ++depth) {
    if (depth == kMaxTreeDepth) file_.RaiseIndexCorrupt();
    // Root and Child reject pages with no entries, so EntryCount() - 1 never wraps.
    const uint32_t slot = last ? page->EntryCount() - 1 : 0;
    for (uint32_t i = 0; i < slot; ++i)
      before += page->Count(i);
    page = Child(*page, slot);
  }
  return page;
}

void TIndexWalker::Take(const TPage& leaf, uint32_t slot, uint64_t before, TIndexSpot& spot) const {
  spot.page = leaf.buffer_number;
  spot.slot = slot;
  // 120 entries in the subtrees to the left plus slot 3 gives sequence 124.
  spot.sequence = uint32_t(before + slot + 1);
  spot.key.assign(leaf.Key(slot), leaf.Key(slot) + keys_.KeySize());
  spot.leaf_records.resize(leaf.EntryCount());
  for (uint32_t i = 0; i < leaf.EntryCount(); ++i)
    spot.leaf_records[i] = leaf.Pointer(i);
}

bool TIndexWalker::First(TIndexSpot& spot) {
  uint64_t before = 0;
  TPinnedPage leaf = DescendToEdge(false, before);
  if (!leaf) return false;
  Take(*leaf, 0, before, spot);
  return true;
}

bool TIndexWalker::Last(TIndexSpot& spot) {
  uint64_t before = 0;
  TPinnedPage leaf = DescendToEdge(true, before);
  if (!leaf) return false;
  Take(*leaf, leaf->EntryCount() - 1, before, spot);
  return true;
}

bool TIndexWalker::Seek(const uint8_t* key, TIndexSpot& spot, bool& exact) {
  exact = false;
  uint64_t before = 0;
  TPinnedPage leaf = DescendTo(key, before);
  if (!leaf) {
    spot = {};
    return false;
  }
  const uint32_t slot = Bound(*leaf, key, TBound::kLower);
  if (slot < leaf->EntryCount()) {
    Take(*leaf, slot, before, spot);
    exact = keys_.Compare(leaf->Key(slot), key) == 0;
    return true;
  }
  // Every key of this leaf is below `key`: the next leaf, if any, starts
  // after it.
  Take(*leaf, slot - 1, before, spot);
  // The leaf is not empty, so slot - 1 is its last entry. When no leaf follows, Step fails and the
  // spot keeps that last entry, with false as the result.
  return Step(spot, true);
}

bool TIndexWalker::AtSequence(uint32_t sequence, TIndexSpot& spot) {
  TPinnedPage page = Root();
  if (!page || sequence == 0) return false;
  uint64_t before = 0;
  for (uint32_t depth = 1; !page->IsLeaf(); ++depth) {
    if (depth == kMaxTreeDepth) file_.RaiseIndexCorrupt();
    uint32_t slot = 0;
    // The walk stops at the last child even when the counts fall short of `sequence`; the leaf
    // check below then rejects it.
    while (slot + 1 < page->EntryCount() && before + page->Count(slot) < sequence) {
      before += page->Count(slot);
      ++slot;
    }
    page = Child(*page, slot);
  }
  // For sequence 130 with before 120 and a leaf of 8 entries, 10 > 8 gives false.
  if (sequence - before > page->EntryCount()) return false;
  Take(*page, uint32_t(sequence - before - 1), before, spot);
  return true;
}

uint32_t TIndexWalker::CountTo(const uint8_t* key, TBound bound) {
  uint64_t before = 0;
  TPinnedPage leaf = DescendTo(key, before);
  if (!leaf) return 0;
  // The counts of the subtrees passed over plus the leaf's own bound give the position in the
  // whole index.
  return uint32_t(before + Bound(*leaf, key, bound));
}

uint32_t TIndexWalker::Count() {
  TPinnedPage root = Root();
  return root ? uint32_t(root->SubtreeCount()) : 0;
}

uint32_t TIndexWalker::CountBelow(const uint8_t* key) {
  return CountTo(key, TBound::kLower);
}

uint32_t TIndexWalker::CountAtOrBelow(const uint8_t* key) {
  return CountTo(key, TBound::kUpper);
}

bool TIndexWalker::Step(TIndexSpot& spot, bool forward) {
  TPinnedPage leaf = file_.ReadPage(index_, spot.page);
  if (forward ? spot.slot + 1 < leaf->EntryCount() : spot.slot > 0) {
    spot.slot = forward ? spot.slot + 1 : spot.slot - 1;
    spot.sequence = forward ? spot.sequence + 1 : spot.sequence - 1;
    std::memcpy(spot.key.data(), leaf->Key(spot.slot), keys_.KeySize());
    // The other entries' record slots stay as Take or Refresh last read them; only the new current
    // one is read again.
    spot.leaf_records[spot.slot] = leaf->Pointer(spot.slot);
    return true;
  }
  const uint32_t neighbour = forward ? leaf->NextPage() : leaf->PreviousPage();
  if (neighbour == 0) return false;
  TPinnedPage next = file_.ReadPage(index_, neighbour);
  CheckNeighbour(spot, *next, forward);
  const uint32_t slot = forward ? 0 : next->EntryCount() - 1;
  // The entries before the new one: one more (or one fewer) than before the
  // old one, less those ahead of it in its own leaf.
  const int64_t sequence = int64_t(spot.sequence) + (forward ? 1 : -1);
  // Stepping back from sequence 50 at slot 0 into a leaf of 6 entries gives sequence 49 at slot 5,
  // so before is 43. std::max keeps the value from going below zero.
  Take(*next, slot, uint64_t(std::max<int64_t>(sequence - 1 - slot, 0)), spot);
  return true;
}

void TIndexWalker::CheckNeighbour(const TIndexSpot& spot, const TPage& neighbour,
                                  bool forward) const {
  const bool leaf = neighbour.IsLeaf() && neighbour.EntryCount() > 0;
  const uint32_t back = forward ? neighbour.PreviousPage() : neighbour.NextPage();
  if (!leaf || back != spot.page) file_.RaiseIndexCorrupt();
  // Links that agree both ways can still form a ring; the keys, which grow
  // along the leaves, cannot.
  const uint32_t slot = forward ? 0 : neighbour.EntryCount() - 1;
  const int order = keys_.Compare(neighbour.Key(slot), spot.key.data());
  if (forward ? order <= 0 : order >= 0) file_.RaiseIndexCorrupt();
}

bool TIndexWalker::Refresh(TIndexSpot& spot) {
  // A page number beyond the file's buffers is rejected before any read.
  if (!spot.Valid() || spot.page > file_.BufferCount()) return false;
  TPinnedPage leaf = file_.ReadPage(index_, spot.page);
  if (!leaf->IsLeaf() || spot.slot >= leaf->EntryCount() ||
      std::memcmp(leaf->Key(spot.slot), spot.key.data(), keys_.KeySize()) != 0) {
    return false;
  }
  // The neighbours' record slots only size read-ahead; the current one must
  // be right.
  if (spot.leaf_records.size() != leaf->EntryCount()) {
    spot.leaf_records.resize(leaf->EntryCount());
    for (uint32_t i = 0; i < leaf->EntryCount(); ++i)
      spot.leaf_records[i] = leaf->Pointer(i);
  }
  spot.leaf_records[spot.slot] = leaf->Pointer(spot.slot);
  return true;
}

}  // namespace tessil
