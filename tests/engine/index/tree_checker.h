// Walks one index of an index file page by page and checks the B+-tree
// invariants: page types and depth, keys ascending within and across pages,
// separators equal to their child's first key, counts equal to the entries
// below, neighbour links on every level, fill, and that every page of the
// file is in the tree, on the free chain or on the parameter chain.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/index/index_file.h"

namespace tessil {

struct TCheckedEntry {
  TKeyBytes key;
  uint32_t pointer = 0;
};

class TTreeChecker {
 public:
  TTreeChecker(TIndexFile& file, uint8_t index) : file_(file), index_(index) {}

  // The entries of the index in leaf order; failures are reported through
  // gtest with `context`.
  std::vector<TCheckedEntry> Check(const std::string& context) {
    context_ = context;
    entries_.clear();
    levels_.clear();
    tree_pages_ = 0;
    leaf_depth_ = 0;
    if (const uint32_t root = file_.RootPage(index_); root != 0) {
      Subtree(root, 0, 0);
      CheckLinks();
      CheckOrder();
    }
    return entries_;
  }
  uint32_t TreePages() const { return tree_pages_; }
  uint32_t Depth() const { return leaf_depth_ + (tree_pages_ > 0 ? 1 : 0); }

  // Pages on the free chain; every one must be empty and met once.
  static uint32_t FreePages(TIndexFile& file) {
    std::map<uint32_t, bool> seen;
    for (uint32_t number = file.FirstFreePage(); number != 0;) {
      EXPECT_FALSE(seen[number]) << "free chain cycle at " << number;
      if (seen[number]) break;
      seen[number] = true;
      TPinnedPage page = file.ReadPage(kNoIndex, number);
      EXPECT_EQ(page->EntryCount(), 0u) << "free page " << number;
      number = page->NextPage();
    }
    return uint32_t(seen.size());
  }

 private:
  // Checks the subtree of page `number` and returns its key count.
  uint64_t Subtree(uint32_t number, uint32_t depth, uint32_t parent_entries) {
    if (depth >= kMaxTreeDepth) {
      ADD_FAILURE() << context_ << ": the tree runs deeper than " << kMaxTreeDepth;
      return 0;
    }
    TPinnedPage page = file_.ReadPage(index_, number);
    ++tree_pages_;
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    levels_[depth].push_back(number);
    const bool root = depth == 0;
    EXPECT_EQ(page->IsRoot(), root) << context_ << ": page " << number;
    EXPECT_GT(page->EntryCount(), 0u) << context_ << ": page " << number;
    EXPECT_FALSE(page->Overfull()) << context_ << ": page " << number;
    for (uint32_t i = 1; i < page->EntryCount(); ++i) {
      EXPECT_LT(Compare(page->Key(i - 1), page->Key(i)), 0) << context_ << ": page " << number;
    }
    if (page->IsLeaf()) {
      if (leaf_depth_ == 0) leaf_depth_ = depth;
      EXPECT_EQ(depth, leaf_depth_) << context_ << ": leaf " << number;
      for (uint32_t i = 0; i < page->EntryCount(); ++i) {
        entries_.push_back(
            {TKeyBytes(page->Key(i), page->Key(i) + page->KeySize()), page->Pointer(i)});
      }
      return page->EntryCount();
    }
    // Under half full only when the parent has no other child to join.
    if (!root && parent_entries > 1) {
      EXPECT_GE(page->EntryCount(), page->Capacity() / 2) << context_ << ": branch " << number;
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < page->EntryCount(); ++i) {
      const uint32_t child = page->Pointer(i);
      {
        TPinnedPage first = file_.ReadPage(index_, child);
        EXPECT_EQ(TKeyBytes(first->Key(0), first->Key(0) + first->KeySize()),
                  TKeyBytes(page->Key(i), page->Key(i) + page->KeySize()))
            << context_ << ": separator " << i << " of " << number;
      }
      const uint64_t below = Subtree(child, depth + 1, page->EntryCount());
      if (!page->FullText()) {
        EXPECT_EQ(page->Count(i), below) << context_ << ": count " << i << " of " << number;
      }
      total += below;
    }
    return total;
  }

  void CheckLinks() {
    for (const std::vector<uint32_t>& level : levels_) {
      for (size_t i = 0; i < level.size(); ++i) {
        TPinnedPage page = file_.ReadPage(index_, level[i]);
        EXPECT_EQ(page->PreviousPage(), i == 0 ? 0 : level[i - 1]) << context_ << ": " << level[i];
        EXPECT_EQ(page->NextPage(), i + 1 == level.size() ? 0 : level[i + 1])
            << context_ << ": " << level[i];
      }
    }
  }

  void CheckOrder() {
    for (size_t i = 1; i < entries_.size(); ++i) {
      EXPECT_LT(Compare(entries_[i - 1].key.data(), entries_[i].key.data()), 0)
          << context_ << ": leaf order at " << i;
    }
  }

  int Compare(const uint8_t* a, const uint8_t* b) {
    return file_.CompareKeys(index_, a, b, file_.Definition(index_).key_size);
  }

  TIndexFile& file_;
  uint8_t index_;
  std::string context_;
  std::vector<TCheckedEntry> entries_;
  std::vector<std::vector<uint32_t>> levels_;
  uint32_t tree_pages_ = 0;
  uint32_t leaf_depth_ = 0;
};

}  // namespace tessil
