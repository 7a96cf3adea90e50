/*
 * Fills leaves left to right with keys in ascending order, then lays branch levels one at a time
 * over the finished level below until one page remains, which becomes the root. leaf_ is the leaf
 * being filled, and previous_leaf_ stays pinned until the next leaf is linked after it. leaves_
 * and each branch level gather, for every page, the first key, page number and subtree count that
 * the level above enters.
 */
#include "engine/index/index_bulk_load.h"

#include <algorithm>

#include "engine/index/index_file.h"

namespace tessil {

TIndexBulkLoad::TIndexBulkLoad(TIndexFile& file, uint8_t index)
    : file_(file),
      index_(index),
      key_size_(file.Layout(index).KeySize()),
      counts_(!file.Definition(index).full_text) {}

void TIndexBulkLoad::Add(const uint8_t* key, uint32_t slot) {
  if (!leaf_) StartLeaf();
  // The order check compares with the last key of the current leaf, or with that of the previous
  // leaf when the current one has just been started and is still empty.
  const TPage* last_page = leaf_->EntryCount() > 0 ? leaf_.get() : previous_leaf_.get();
  if (last_page != nullptr &&
      file_.CompareKeys(index_, last_page->Key(last_page->EntryCount() - 1), key, key_size_) >= 0) {
    file_.RaiseKeyViolation(index_);
  }
  // A new leaf is started only when the current one already holds entries, so an empty leaf always
  // takes the key.
  if (leaf_->EntryCount() > 0 && leaf_->OverfullWith(leaf_->EntryCount(), key)) {
    CloseLeaf();
    StartLeaf();
  }
  leaf_->InsertEntry(leaf_->EntryCount(), key, slot, 0);
}

void TIndexBulkLoad::StartLeaf() {
  TPinnedPage leaf = file_.AllocatePage(index_, TPageType::kLeaf);
  Link(previous_leaf_, *leaf);
  leaf_ = std::move(leaf);
}

void TIndexBulkLoad::CloseLeaf() {
  Note(leaves_, *leaf_, key_size_);
  previous_leaf_ = std::move(leaf_);
}

void TIndexBulkLoad::Finish() {
  // When no key was added there is no leaf, and the root is left unset.
  if (!leaf_ || leaf_->EntryCount() == 0) return;
  CloseLeaf();
  TPinnedPage top = std::move(previous_leaf_);
  TChildren level = std::move(leaves_);
  while (level.pages.size() > 1) {
    top.Release();
    level = BuildBranches(level, top);
  }
  top->SetType(top->IsLeaf() ? TPageType::kRootLeaf : TPageType::kRootBranch);
  file_.SetRootPage(index_, level.pages[0]);
}

TIndexBulkLoad::TChildren TIndexBulkLoad::BuildBranches(const TChildren& below, TPinnedPage& last) {
  const uint32_t children = uint32_t(below.pages.size());
  TChildren level;
  uint32_t next = 0;
  while (next < children) {
    TPinnedPage page = file_.AllocatePage(index_, TPageType::kBranch);
    // Share the children out evenly over the pages the level needs.
    const uint32_t capacity = page->Capacity();
    // Example: 10 children and capacity 4 give pages_left 3 and take 4; then 6 left give
    // pages_left 2 and take 3; then take 3. The pages hold 4, 3, 3 rather than 4, 4, 2.
    const uint32_t pages_left = (children - next + capacity - 1) / capacity;
    const uint32_t take = (children - next + pages_left - 1) / pages_left;
    for (uint32_t i = 0; i < take; ++i, ++next) {
      page->InsertEntry(i, below.first_keys.data() + size_t(next) * key_size_, below.pages[next],
                        counts_ ? below.counts[next] : 0);
    }
    Link(last, *page);
    Note(level, *page, key_size_);
    last = std::move(page);
  }
  return level;
}

void TIndexBulkLoad::Link(TPinnedPage& previous, TPage& page) {
  if (!previous) return;
  previous->SetNextPage(page.buffer_number);
  page.SetPreviousPage(previous->buffer_number);
}

void TIndexBulkLoad::Note(TChildren& children, const TPage& page, uint16_t key_size) {
  children.first_keys.insert(children.first_keys.end(), page.Key(0), page.Key(0) + key_size);
  children.pages.push_back(page.buffer_number);
  children.counts.push_back(uint32_t(page.SubtreeCount()));
}

}  // namespace tessil
