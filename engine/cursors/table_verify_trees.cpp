/*
 * CountKeys walks the tree depth-first from the root, taking the children of each branch in entry
 * order. Each leaf's keys are compared with the last key of the leaf before it, and each leaf is
 * recorded in the order it was met. CheckLeafLinks then compares each leaf's sibling pointers with
 * its neighbours in that list. met_, leaves_ and last_key_ are never cleared, so each object
 * serves a single CountKeys call.
 */
#include "engine/cursors/table_verify_trees.h"

#include <algorithm>

namespace tessil {

uint64_t TIndexTreeCheck::CountKeys() {
  const uint32_t root = file_.RootPage(index_);
  // An empty tree holds no keys, and there are no links to check.
  if (root == 0) return 0;
  const uint64_t keys = CheckSubtree(root, 1);
  CheckLeafLinks();
  return keys;
}

uint64_t TIndexTreeCheck::CheckSubtree(uint32_t page_number, uint32_t depth) {
  if (depth > kMaxTreeDepth || !met_.insert(page_number).second) file_.RaiseIndexCorrupt();
  std::vector<std::pair<uint32_t, uint64_t>> children;
  {
    TPinnedPage page = file_.ReadPage(index_, page_number);
    const bool root = depth == 1;
    // Only the page at depth 1 may carry the root flag; an empty page or a parameter page anywhere
    // in the tree is corrupt.
    if (page->EntryCount() == 0 || page->IsRoot() != root || page->Type() == TPageType::kParameter)
      file_.RaiseIndexCorrupt();
    if (page->IsLeaf()) {
      CheckLeaf(*page, page_number);
      return page->EntryCount();
    }
    for (uint32_t entry = 0; entry < page->EntryCount(); ++entry)
      children.emplace_back(page->Pointer(entry), page->FullText() ? 0 : page->Count(entry));
  }
  // The pin goes before the children are read: a small cache holds one path.
  uint64_t keys = 0;
  for (const auto& [child, count] : children) {
    const uint64_t below = CheckSubtree(child, depth + 1);
    // For example, a branch entry counting 40 keys over a subtree that holds 39 is corrupt.
    if (!file_.Definition(index_).full_text && below != count) file_.RaiseIndexCorrupt();
    keys += below;
  }
  return keys;
}

void TIndexTreeCheck::CheckLeaf(const TPage& page, uint32_t page_number) {
  const TKeyLayout& layout = file_.Layout(index_);
  for (uint32_t entry = 0; entry < page.EntryCount(); ++entry) {
    const uint8_t* key = page.Key(entry);
    // Every key is another record's: the order is strict.
    if (!last_key_.empty() && layout.Compare(last_key_.data(), key) >= 0) file_.RaiseIndexCorrupt();
    last_key_.assign(key, key + page.KeySize());
  }
  leaves_.push_back(page_number);
}

void TIndexTreeCheck::CheckLeafLinks() {
  for (size_t i = 0; i < leaves_.size(); ++i) {
    TPinnedPage page = file_.ReadPage(index_, leaves_[i]);
    const uint32_t previous = i == 0 ? 0 : leaves_[i - 1];
    // The first leaf must have no previous page and the last leaf no next page.
    const uint32_t next = i + 1 == leaves_.size() ? 0 : leaves_[i + 1];
    if (page->PreviousPage() != previous || page->NextPage() != next) file_.RaiseIndexCorrupt();
  }
}

}  // namespace tessil
