// TIndexTree: descending, searching, positions and counts, and the steps
// that insertion and deletion share.
#include "engine/index/index_tree.h"

#include "engine/index/index_file.h"

namespace tessil {
namespace {

// Levels made room for at once: deeper trees are rare.
constexpr size_t kUsualDepth = 8;

}  // namespace

// Layout raises 8965 for an undefined index before anything is pinned; counts_ is off for a
// full-text definition, which keeps no subtree counts.
TIndexTree::TIndexTree(TIndexFile& file, uint8_t index)
    : file_(file),
      index_(index),
      layout_(file.Layout(index)),
      counts_(!file.Definition(index).full_text) {
  levels_.reserve(kUsualDepth);
}

bool TIndexTree::Descend(const uint8_t* key) {
  // Each descent starts over at level 0, so the levels of an earlier descent are overwritten; an
  // index whose root number is 0 is empty and leaves depth 0.
  depth_ = 0;
  if (file_.RootPage(index_) == 0) return false;
  TPinnedPage page = ReadRoot();
  for (;;) {
    // The check comes before a level is taken, so at most 64 pages are pinned and a 65th step,
    // which only a cycle in the links can cause, raises 8965.
    if (depth_ == kMaxTreeDepth) file_.RaiseIndexCorrupt();
    bool equal = false;
    const uint32_t bound = UpperBound(*page, key, equal);
    if (depth_ == levels_.size()) levels_.emplace_back();
    TLevel& level = levels_[depth_++];
    level.page = std::move(page);
    if (level.page->IsLeaf()) {
      level.slot = bound;
      return equal;
    }
    // A key below every separator still belongs to the first child.
    level.slot = bound == 0 ? 0 : bound - 1;
    // The child taken is under the last separator <= key: with separators 10, 20, 30 and key 25,
    // bound is 2 and slot 1, the child under 20; key 5 gives bound 0 and still slot 0.
    page = ReadChild(*level.page, level.slot);
  }
}

// Binary search for the count of entries <= key: entries 10, 20, 30 and key 20 compare 20 (low 2,
// count 1, equal set), then 30 (count 0), returning 2; equal stays false unless some entry
// compared equal.
uint32_t TIndexTree::UpperBound(const TPage& page, const uint8_t* key, bool& equal) const {
  uint32_t low = 0;
  uint32_t count = page.EntryCount();
  while (count > 0) {
    const uint32_t half = count / 2;
    // Leaves are larger than the processor's caches: start loading both
    // entries the next step may look at while this one is compared.
    __builtin_prefetch(page.Key(low + half / 2));
    __builtin_prefetch(page.Key(low + half + 1 + (count - half - 1) / 2));
    const int order = layout_.Compare(page.Key(low + half), key);
    if (order <= 0) {
      low += half + 1;
      count -= half + 1;
      equal = equal || order == 0;
    } else {
      count = half;
    }
  }
  return low;
}

TPinnedPage TIndexTree::ReadRoot() {
  TPinnedPage root = file_.ReadPage(index_, file_.RootPage(index_));
  // A root number that is not 0 must lead to a root page with entries, since an empty index keeps
  // root 0.
  if (!root->IsRoot() || root->EntryCount() == 0) file_.RaiseIndexCorrupt();
  return root;
}

TPinnedPage TIndexTree::ReadChild(const TPage& parent, uint32_t slot) {
  TPinnedPage child = file_.ReadPage(index_, parent.Pointer(slot));
  // Below the root lie branches and leaves only.
  if (child->IsRoot() || child->EntryCount() == 0) file_.RaiseIndexCorrupt();
  return child;
}

// The leaf slot counts entries <= key, so a found key sits one slot to the left; the decrement
// makes the path lead to the key itself, while pointer stays 0 when nothing is found.
bool TIndexTree::Find(const uint8_t* key, TIndexPath& path) {
  const bool found = Descend(key);
  path.index = index_;
  path.depth = depth_;
  for (uint32_t level = 0; level < depth_; ++level)
    path.levels[level] = {PageAt(level).buffer_number, levels_[level].slot};
  path.pointer = 0;
  if (found) {
    TIndexPathLevel& leaf = path.levels[depth_ - 1];
    --leaf.slot;
    path.pointer = PageAt(depth_ - 1).Pointer(leaf.slot);
  }
  return found;
}

uint32_t TIndexTree::Position(const TIndexPath& path) {
  if (path.index != index_ || path.depth > kMaxTreeDepth) file_.RaiseIndexCorrupt();
  if (path.depth == 0) return 0;
  if (!counts_) return LeafEntriesBefore(path.Leaf().page) + path.Leaf().slot;
  uint32_t number = file_.RootPage(index_);
  uint64_t before = 0;
  // Each step is checked against the live tree, and the counts of entries left of each branch slot
  // are summed: root counts 5, 7, 4 with slot 2, then leaf slot 3, give 5 + 7 + 3 = 15.
  for (uint32_t level = 0; level < path.depth; ++level) {
    const TIndexPathLevel& step = path.levels[level];
    // A path from before a change may lead elsewhere now.
    if (step.page != number) file_.RaiseIndexCorrupt();
    TPinnedPage page = file_.ReadPage(index_, number);
    if (page->IsLeaf()) {
      if (level + 1 != path.depth || step.slot > page->EntryCount()) file_.RaiseIndexCorrupt();
      return uint32_t(before + step.slot);
    }
    // A branch slot must name an entry, while a leaf slot may be one past the last.
    if (step.slot >= page->EntryCount()) file_.RaiseIndexCorrupt();
    for (uint32_t i = 0; i < step.slot; ++i)
      before += page->Count(i);
    number = page->Pointer(step.slot);
  }
  // Only a path that ends on a branch gets here.
  file_.RaiseIndexCorrupt();
}

uint32_t TIndexTree::Count() {
  if (file_.RootPage(index_) == 0) return 0;
  if (!counts_) return LeafEntriesBefore(0);
  return uint32_t(ReadRoot()->SubtreeCount());
}

uint32_t TIndexTree::LeafEntriesBefore(uint32_t stop) {
  if (file_.RootPage(index_) == 0) return 0;
  TPinnedPage page = ReadRoot();
  for (uint32_t level = 0; !page->IsLeaf(); ++level) {
    if (level == kMaxTreeDepth) file_.RaiseIndexCorrupt();
    page = ReadChild(*page, 0);
  }
  uint64_t before = 0;
  // More leaves than pages in the file means the links run in a cycle.
  const uint32_t existing = file_.ExistingBufferCount();
  // Walks the leaf chain from the leftmost leaf until `stop`; reaching the end with a stop other
  // than 0 means `stop` is not a leaf of this index.
  for (uint32_t pages = 1; page->buffer_number != stop; ++pages) {
    before += page->EntryCount();
    const uint32_t next = page->NextPage();
    if (next == 0) {
      if (stop != 0) file_.RaiseIndexCorrupt();
      break;
    }
    if (pages >= existing) file_.RaiseIndexCorrupt();
    page = file_.ReadPage(index_, next);
    if (page->Type() != TPageType::kLeaf || page->EntryCount() == 0) file_.RaiseIndexCorrupt();
  }
  return uint32_t(before);
}

void TIndexTree::AdjustCounts(int32_t delta) {
  if (!counts_) return;
  // level + 1 < depth_ leaves out the leaf, which holds no counts; an insert passes +1, a delete
  // -1.
  for (uint32_t level = 0; level + 1 < depth_; ++level) {
    TLevel& step = levels_[level];
    step.page->SetCount(step.slot, uint32_t(int64_t(step.page->Count(step.slot)) + delta));
  }
}

void TIndexTree::FixSeparators(uint32_t level) {
  while (level > 0) {
    TLevel& parent = levels_[level - 1];
    parent.page->SetKey(parent.slot, PageAt(level).Key(0));
    // A parent slot other than 0 means the parent's own first key did not change, so nothing
    // further up needs copying.
    if (parent.slot != 0) return;
    --level;
  }
}

// Each neighbour must point back at `page` before it is relinked (8965 otherwise); `page` keeps
// its own links.
void TIndexTree::Unlink(TPage& page) {
  const uint32_t previous = page.PreviousPage();
  const uint32_t next = page.NextPage();
  if (previous != 0) {
    TPinnedPage left = file_.ReadPage(index_, previous);
    if (left->NextPage() != page.buffer_number) file_.RaiseIndexCorrupt();
    left->SetNextPage(next);
  }
  if (next != 0) {
    TPinnedPage right = file_.ReadPage(index_, next);
    if (right->PreviousPage() != page.buffer_number) file_.RaiseIndexCorrupt();
    right->SetPreviousPage(previous);
  }
}

}  // namespace tessil
