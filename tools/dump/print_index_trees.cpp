// tessil-dump: the shape of each index's B+-tree, level by level, and on
// request every page with its entries.
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "engine/core/coding.h"
#include "engine/index/index_file.h"
#include "tools/dump/dump_printers.h"

namespace tessil {
namespace {

// Any type other than the four tree page types prints as "parameters".
const char* PageTypeName(const TPage& page) {
  switch (page.Type()) {
    case TPageType::kRootBranch:
      return "root branch";
    case TPageType::kBranch:
      return "branch";
    case TPageType::kLeaf:
      return "leaf";
    case TPageType::kRootLeaf:
      return "root leaf";
    default:
      return "parameters";
  }
}

// At most 12 key bytes are shown in hex; a 20-byte key shows its first 12 bytes followed by "...".
std::string KeyText(const TPage& page, uint32_t entry) {
  constexpr uint32_t kShownBytes = 12;
  const std::string text =
      HexText({page.Key(entry), std::min<uint32_t>(page.KeySize(), kShownBytes)});
  return page.KeySize() > kShownBytes ? text + "..." : text;
}

void PrintPage(const TPage& page, uint32_t number) {
  std::printf("      page %u: %s, %u entries, previous %u, next %u\n", number, PageTypeName(page),
              page.EntryCount(), page.PreviousPage(), page.NextPage());
  for (uint32_t i = 0; i < page.EntryCount(); ++i) {
    // A leaf entry points at a record slot; a branch entry points at a child page and carries the
    // count of keys under it.
    if (page.IsLeaf()) {
      std::printf("        %s -> slot %u\n", KeyText(page, i).c_str(), page.Pointer(i));
    } else {
      std::printf("        %s -> page %u (%u keys)\n", KeyText(page, i).c_str(), page.Pointer(i),
                  page.Count(i));
    }
  }
}

// Walks one index level by level from its root; a page met twice ends the
// walk, so a damaged file cannot make it loop.
void PrintTree(TIndexFile& index, uint8_t slot, bool pages) {
  // The walk is breadth first: each pass prints one level and collects the child pages that make
  // up the next one.
  std::vector<uint32_t> level{index.RootPage(slot)};
  std::unordered_set<uint32_t> met;
  for (int depth = 1; !level.empty(); ++depth) {
    std::vector<uint32_t> below;
    uint64_t entries = 0;
    for (uint32_t number : level) {
      // met spans the whole tree, so a page reached from two parents stops the walk just as a
      // cycle does.
      if (!met.insert(number).second) {
        std::printf("    page %u met twice: the tree is damaged\n", number);
        return;
      }
      TPinnedPage page = index.ReadPage(slot, number);
      entries += page->EntryCount();
      if (pages) PrintPage(*page, number);
      // Leaves add no children, so the walk ends after the first level made only of leaves.
      if (page->IsLeaf()) continue;
      for (uint32_t i = 0; i < page->EntryCount(); ++i)
        below.push_back(page->Pointer(i));
    }
    // Depth 1 is the root level; entries is the sum of the entry counts of all pages on the level.
    std::printf("    level %d: %zu pages, %llu entries\n", depth, level.size(),
                static_cast<unsigned long long>(entries));
    level = std::move(below);
  }
}

}  // namespace

void PrintIndexTrees(TIndexFile& index, bool pages) {
  // Pages are numbered from 1, hence the count is one less than the next page number.
  std::printf("Index trees (%u pages, first free page %u)\n", index.NextPageNumber() - 1,
              index.FirstFreePage());
  for (uint8_t slot = 0; slot < kIndexDefinitionCount; ++slot) {
    // A root page of 0 means the slot holds no tree.
    if (index.RootPage(slot) == 0) continue;
    std::printf("  %2u: root page %u, %u keys\n", slot, index.RootPage(slot), index.KeyCount(slot));
    PrintTree(index, slot, pages);
  }
}

}  // namespace tessil
