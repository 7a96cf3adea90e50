// TIndexWalker: finds and steps between the leaf entries of one index tree
// for a cursor, keeping count of where each entry stands in the whole index
// (its sequence number) from the subtree counts of the branch entries, so
// that every descent costs one page per level and never walks the leaves.
//
// A TIndexSpot is what a cursor remembers of an entry: its leaf page and slot,
// its sequence number, its key and the record slots of every entry of that
// leaf (read-ahead looks at the neighbours without touching the page). A spot
// describes the page as it was when taken; Refresh tells whether the live
// page still agrees before the cursor steps from it.
//
// Every page read may throw TIndexFile::TTableChanged (another process
// changed the table and the caches are gone); the cursor then re-finds its
// place and starts over. A damaged tree raises 8965 (TESSIL_INDEXCORRUPT).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cursors/cursor_keys.h"
#include "engine/index/index_file.h"

namespace tessil {

struct TIndexSpot {
  uint32_t page = 0;      // the leaf; 0 for no entry
  uint32_t slot = 0;      // 0-based entry in the leaf
  uint32_t sequence = 0;  // 1-based place in the whole index
  TKeyBytes key;
  std::vector<uint32_t> leaf_records;  // the record slot of each leaf entry

  bool Valid() const { return page != 0; }
  uint32_t Record() const { return leaf_records[slot]; }
};

class TIndexWalker {
 public:
  TIndexWalker(TIndexFile& file, uint8_t index, const TCursorKeys& keys);

  // The first (last) entry of the index; false for an empty index.
  bool First(TIndexSpot& spot);
  bool Last(TIndexSpot& spot);
  // The first entry whose key is at or after `key`: true when there is one
  // (`exact` tells whether its key equals `key`); false otherwise, `spot`
  // then holding the last entry (or none for an empty index).
  bool Seek(const uint8_t* key, TIndexSpot& spot, bool& exact);
  // The entry with sequence number `sequence`; false when there is none.
  bool AtSequence(uint32_t sequence, TIndexSpot& spot);
  // The number of keys in the index.
  uint32_t Count();
  // The number of keys before `key` (below it), and at or before it.
  uint32_t CountBelow(const uint8_t* key);
  uint32_t CountAtOrBelow(const uint8_t* key);
  // Moves `spot` to the next (previous) entry; false, `spot` unchanged, when
  // there is none. Requires a spot that Refresh accepted. Raises 8965 for
  // sibling links that do not lead on to the neighbouring leaf.
  bool Step(TIndexSpot& spot, bool forward);
  // Visits the entries from `spot` on in key order, reading each leaf once,
  // for as long as `visit` answers true. Raises 8965 as Step does.
  template <typename Visit>
  void WalkForward(TIndexSpot spot, Visit visit);
  // Whether the live leaf page still holds the key of `spot` at its slot;
  // also takes the page's current record slots.
  bool Refresh(TIndexSpot& spot);

 private:
  enum class TBound { kLower, kUpper };

  // Descends from the root to the leaf that holds or would hold `key`,
  // adding the subtree counts of the entries passed over to `before`.
  TPinnedPage DescendTo(const uint8_t* key, uint64_t& before);
  // Descends along the first (`last` false) or last child of every branch.
  TPinnedPage DescendToEdge(bool last, uint64_t& before);
  TPinnedPage Root();
  // Child `slot` of `branch`, checked to be a page of the tree with entries.
  TPinnedPage Child(const TPage& branch, uint32_t slot);
  // The entries of `page` below `key` (kLower) or at or below it (kUpper).
  uint32_t Bound(const TPage& page, const uint8_t* key, TBound bound) const;
  void Take(const TPage& leaf, uint32_t slot, uint64_t before, TIndexSpot& spot) const;
  // Raises 8965 unless `neighbour`, reached from the leaf of `spot` by its
  // next (previous) link, is a leaf that links back to it and goes on in key
  // order: damaged links could otherwise send a walk round for ever.
  void CheckNeighbour(const TIndexSpot& spot, const TPage& neighbour, bool forward) const;
  uint32_t CountTo(const uint8_t* key, TBound bound);

  TIndexFile& file_;
  uint8_t index_;
  const TCursorKeys& keys_;
};

template <typename Visit>
void TIndexWalker::WalkForward(TIndexSpot spot, Visit visit) {
  TPinnedPage leaf = file_.ReadPage(index_, spot.page);
  for (uint32_t slot = spot.slot;;) {
    for (; slot < leaf->EntryCount(); ++slot) {
      if (!visit(leaf->Key(slot), leaf->Pointer(slot))) return;
    }
    const uint32_t neighbour = leaf->NextPage();
    if (neighbour == 0 || leaf->EntryCount() == 0) return;
    // The neighbour check compares with the last key of this leaf.
    spot.page = leaf->buffer_number;
    spot.key.assign(leaf->Key(leaf->EntryCount() - 1),
                    leaf->Key(leaf->EntryCount() - 1) + keys_.KeySize());
    leaf = file_.ReadPage(index_, neighbour);
    CheckNeighbour(spot, *leaf, true);
    slot = 0;
  }
}

}  // namespace tessil
