// TIndexTree deletion: the entry leaves its leaf and the counts shrink along
// the path; an empty leaf is unlinked and freed, its entry leaving the
// parent in turn; a branch left under half full joins or borrows from a
// neighbour under the same parent; a root branch with one child hands the
// root to it.
#include "engine/index/index_file.h"
#include "engine/index/index_tree.h"

namespace tessil {

void TIndexTree::Delete(const uint8_t* key) {
  if (!Descend(key)) file_.RaiseIndexCorrupt();
  const uint32_t leaf = depth_ - 1;
  AdjustCounts(-1);
  TLevel& level = levels_[leaf];
  const uint32_t slot = level.slot - 1;
  level.page->RemoveEntry(slot);
  if (level.page->EntryCount() == 0) {
    RemovePage(leaf);
  } else if (slot == 0) {
    FixSeparators(leaf);
  }
}

void TIndexTree::RemovePage(uint32_t level) {
  TPage& page = PageAt(level);
  if (level == 0) {
    file_.FreePage(page);
    file_.SetRootPage(index_, 0);
    return;
  }
  Unlink(page);
  file_.FreePage(page);
  RemoveFromBranch(level - 1);
}

void TIndexTree::RemoveFromBranch(uint32_t level) {
  TLevel& step = levels_[level];
  TPage& page = *step.page;
  page.RemoveEntry(step.slot);
  if (level == 0) {
    CollapseRoot();
  } else if (page.EntryCount() == 0) {
    RemovePage(level);
  } else {
    if (step.slot == 0) FixSeparators(level);
    if (page.EntryCount() < page.Capacity() / 2) Rebalance(level);
  }
}

void TIndexTree::CollapseRoot() {
  for (uint32_t level = 0; level < kMaxTreeDepth; ++level) {
    TPinnedPage root = file_.ReadPage(index_, file_.RootPage(index_));
    if (root->IsLeaf() || root->EntryCount() >= 2) return;
    if (root->EntryCount() == 0) {
      file_.FreePage(*root);
      file_.SetRootPage(index_, 0);
      return;
    }
    TPinnedPage child = ReadChild(*root, 0);
    child->SetType(child->IsLeaf() ? TPageType::kRootLeaf : TPageType::kRootBranch);
    child->SetPreviousPage(0);
    child->SetNextPage(0);
    file_.SetRootPage(index_, child->buffer_number);
    file_.FreePage(*root);
  }
  file_.RaiseIndexCorrupt();
}

void TIndexTree::Rebalance(uint32_t level) {
  TLevel& parent = levels_[level - 1];
  // An only child has no neighbour under its parent to join.
  if (parent.page->EntryCount() < 2) return;
  const uint32_t neighbour_slot = parent.slot == 0 ? 1 : parent.slot - 1;
  TPinnedPage neighbour = ReadChild(*parent.page, neighbour_slot);
  TPage& page = PageAt(level);
  const uint32_t expected = parent.slot == 0 ? page.NextPage() : page.PreviousPage();
  if (neighbour->IsLeaf() || neighbour->buffer_number != expected) file_.RaiseIndexCorrupt();
  if (page.EntryCount() + neighbour->EntryCount() < page.Capacity()) {
    MergeInto(level, *neighbour, neighbour_slot);
  } else {
    Borrow(level, *neighbour, neighbour_slot);
  }
}

void TIndexTree::MergeInto(uint32_t level, TPage& neighbour, uint32_t neighbour_slot) {
  TLevel& parent = levels_[level - 1];
  TPage& up = *parent.page;
  TPage& page = PageAt(level);
  const bool to_right = neighbour_slot > parent.slot;
  page.MoveEntries(0, page.EntryCount(), neighbour, to_right ? 0 : neighbour.EntryCount());
  if (counts_) up.SetCount(neighbour_slot, up.Count(neighbour_slot) + up.Count(parent.slot));
  if (to_right) up.SetKey(neighbour_slot, neighbour.Key(0));
  Unlink(page);
  file_.FreePage(page);
  RemoveFromBranch(level - 1);
}

void TIndexTree::Borrow(uint32_t level, TPage& neighbour, uint32_t neighbour_slot) {
  TLevel& parent = levels_[level - 1];
  TPage& up = *parent.page;
  TPage& page = PageAt(level);
  const bool from_right = neighbour_slot > parent.slot;
  // The page is under half full and the two hold a page or more: moving
  // up to an even split leaves both at least half full.
  const uint32_t moving = (page.EntryCount() + neighbour.EntryCount()) / 2 - page.EntryCount();
  const uint32_t first = from_right ? 0 : neighbour.EntryCount() - moving;
  uint64_t moved_keys = 0;
  for (uint32_t i = first; counts_ && i < first + moving; ++i)
    moved_keys += neighbour.Count(i);
  neighbour.MoveEntries(first, moving, page, from_right ? page.EntryCount() : 0);
  if (counts_) {
    up.SetCount(parent.slot, uint32_t(up.Count(parent.slot) + moved_keys));
    up.SetCount(neighbour_slot, uint32_t(up.Count(neighbour_slot) - moved_keys));
  }
  if (from_right) {
    up.SetKey(neighbour_slot, neighbour.Key(0));
  } else {
    up.SetKey(parent.slot, page.Key(0));
  }
}

}  // namespace tessil
