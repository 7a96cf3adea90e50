// TIndexTree insertion: the new entry goes into its leaf, counts grow along
// the path, and pages that no longer fit are split from the leaf upward.
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tree.h"

namespace tessil {
namespace {

constexpr const char* kPrimaryIndexName = "Primary";

}  // namespace

void TIndexTree::Insert(const uint8_t* key, uint32_t pointer) {
  if (file_.RootPage(index_) == 0) {
    InsertIntoEmpty(key, pointer);
    return;
  }
  if (Descend(key)) {
    const std::string& name = file_.Definition(index_).name;
    TDataEngine::Instance().RaiseError(
        TESSIL_KEYVIOL,
        {.table = file_.GetDisplayName(), .index = name.empty() ? kPrimaryIndexName : name});
  }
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

void TIndexTree::SplitUpward(uint32_t level) {
  for (;; --level) {
    TPage& page = PageAt(level);
    if (!page.Overfull()) return;
    // Only the top of the path may be a root; another one is a damaged tree.
    if (level > 0 && page.IsRoot()) {
      TDataEngine::Instance().RaiseError(TESSIL_TABLEFULL, {.table = file_.GetDisplayName()});
    }
    TPinnedPage right = Split(page);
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

TPinnedPage TIndexTree::Split(TPage& page) {
  TPinnedPage after;
  if (page.NextPage() != 0) {
    after = file_.ReadPage(index_, page.NextPage());
    if (after->PreviousPage() != page.buffer_number) file_.RaiseIndexCorrupt();
  }
  const bool leaf = page.IsLeaf();
  const TPageType type = leaf ? TPageType::kLeaf : TPageType::kBranch;
  TPinnedPage right = file_.AllocatePage(index_, type);
  page.SetType(type);
  const uint32_t moved = page.EntryCount() / 2;
  page.MoveEntries(page.EntryCount() - moved, moved, *right, 0);
  if (leaf) BalancePacked(page, *right);
  right->SetPreviousPage(page.buffer_number);
  right->SetNextPage(page.NextPage());
  if (after) after->SetPreviousPage(right->buffer_number);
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
  TPinnedPage root = file_.AllocatePage(index_, TPageType::kRootBranch);
  root->InsertEntry(0, left.Key(0), left.buffer_number,
                    counts_ ? uint32_t(left.SubtreeCount()) : 0);
  root->InsertEntry(1, right.Key(0), right.buffer_number,
                    counts_ ? uint32_t(right.SubtreeCount()) : 0);
  file_.SetRootPage(index_, root->buffer_number);
}

}  // namespace tessil
