// TIndexTree insertion: the new entry goes into its leaf, counts grow along
// the path, and pages that no longer fit are split from the leaf upward.
// Whatever may fail (allocating pages, reading neighbours) happens before the
// first page changes, so that an error never leaves a page overfull.
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tree.h"

namespace tessil {

void TIndexTree::Insert(const uint8_t* key, uint32_t pointer) {
  if (file_.RootPage(index_) == 0) {
    InsertIntoEmpty(key, pointer);
    return;
  }
  if (Descend(key)) file_.RaiseKeyViolation(index_);
  PrepareSplits(key);
  const uint32_t leaf = depth_ - 1;
  AdjustCounts(1);
  TLevel& level = levels_[leaf];
  level.page->InsertEntry(level.slot, key, pointer, 0);
  if (level.slot == 0) FixSeparators(leaf);
  SplitUpward(leaf);
}

void TIndexTree::InsertIntoEmpty(const uint8_t* key, uint32_t pointer) {
  TPinnedPage root = file_.AllocatePage(index_, TPageType::kRootLeaf);
  root->InsertEntry(0, key, pointer, 0);
  file_.SetRootPage(index_, root->buffer_number);
}

void TIndexTree::PrepareSplits(const uint8_t* key) {
  const uint32_t leaf = depth_ - 1;
  if (!PageAt(leaf).OverfullWith(levels_[leaf].slot, key)) return;
  // Each full parent splits in turn when it takes the new page's entry.
  uint32_t top = leaf;
  while (top > 0 && PageAt(top - 1).EntryCount() + 1 > PageAt(top - 1).Capacity())
    --top;
  for (uint32_t level = top; level <= leaf; ++level) {
    TPage& page = PageAt(level);
    if (page.NextPage() == 0) continue;
    levels_[level].right = file_.ReadPage(index_, page.NextPage());
    if (levels_[level].right->PreviousPage() != page.buffer_number) file_.RaiseIndexCorrupt();
  }
  ReserveSpares(leaf - top + 1 + (top == 0 ? 1 : 0));
}

void TIndexTree::ReserveSpares(uint32_t count) {
  try {
    while (spares_.size() < count)
      spares_.push_back(file_.AllocatePage(index_, TPageType::kLeaf));
  } catch (const ETESSILEngineError&) {
    // A full file: the pages taken so far go back to the free chain.
    for (TPinnedPage& spare : spares_)
      file_.FreePage(*spare);
    spares_.clear();
    throw;
  }
}

void TIndexTree::SplitUpward(uint32_t level) {
  for (;; --level) {
    TPage& page = PageAt(level);
    if (!page.Overfull()) return;
    TPinnedPage right = Split(level);
    if (level == 0) {
      NewRoot(page, *right);
      return;
    }
    TLevel& parent = levels_[level - 1];
    const uint32_t moved = counts_ ? uint32_t(right->SubtreeCount()) : 0;
    if (counts_) parent.page->SetCount(parent.slot, parent.page->Count(parent.slot) - moved);
    parent.page->InsertEntry(parent.slot + 1, right->Key(0), right->buffer_number, moved);
  }
}

TPinnedPage TIndexTree::Split(uint32_t level) {
  TPage& page = PageAt(level);
  // Invariant: PrepareSplits reserved a page for every split.
  TPinnedPage right = std::move(spares_.back());
  spares_.pop_back();
  const bool leaf = page.IsLeaf();
  const TPageType type = leaf ? TPageType::kLeaf : TPageType::kBranch;
  page.SetType(type);
  right->SetType(type);
  const uint32_t moved = page.EntryCount() / 2;
  page.MoveEntries(page.EntryCount() - moved, moved, *right, 0);
  if (leaf) BalancePacked(page, *right);
  right->SetPreviousPage(page.buffer_number);
  right->SetNextPage(page.NextPage());
  if (TPinnedPage& after = levels_[level].right) after->SetPreviousPage(right->buffer_number);
  page.SetNextPage(right->buffer_number);
  return right;
}

// Halves by count may still overfill one side of a compressed leaf: entries
// then move across until both halves fit.
void TIndexTree::BalancePacked(TPage& left, TPage& right) {
  for (uint32_t moves = left.EntryCount() + right.EntryCount(); left.Overfull() || right.Overfull();
       --moves) {
    if (moves == 0) file_.RaiseIndexCorrupt();
    if (left.Overfull()) {
      if (left.EntryCount() < 2) file_.RaiseIndexCorrupt();
      left.MoveEntries(left.EntryCount() - 1, 1, right, 0);
    } else {
      if (right.EntryCount() < 2) file_.RaiseIndexCorrupt();
      right.MoveEntries(0, 1, left, left.EntryCount());
    }
  }
}

void TIndexTree::NewRoot(TPage& left, TPage& right) {
  TPinnedPage root = std::move(spares_.back());
  spares_.pop_back();
  root->SetType(TPageType::kRootBranch);
  root->InsertEntry(0, left.Key(0), left.buffer_number,
                    counts_ ? uint32_t(left.SubtreeCount()) : 0);
  root->InsertEntry(1, right.Key(0), right.buffer_number,
                    counts_ ? uint32_t(right.SubtreeCount()) : 0);
  file_.SetRootPage(index_, root->buffer_number);
}

}  // namespace tessil
