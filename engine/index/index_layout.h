// The byte layouts of an index file, drawn once:
//
// file:   header (512) | 32 index definitions (32 x 768) | pages 1, 2, 3 ...
// header: change counter (4) | reserved (4) | format version (1) |
//         signature (16) | first free page (4) | next page number (4) |
//         secondary index count (1) | root pages (32 x 4) |
//         auxiliary pages (32 x 4) | header dirty (1) | reserved (221)
// page:   page type (1) | entry count (2) | previous page (4) |
//         next page (4) | packed size (2) | entries, the rest zero
#pragma once

#include <cstdint>

#include "engine/buffers/buffered_file.h"
#include "engine/storage/index_definition.h"

namespace tessil {

namespace index_header {
inline constexpr uint32_t kFirstFreePageAt = kFileHeaderStartSize;
inline constexpr uint32_t kNextPageNumberAt = 29;
inline constexpr uint32_t kSecondaryIndexCountAt = 33;
inline constexpr uint32_t kRootPagesAt = 34;
inline constexpr uint32_t kAuxiliaryPagesAt = 162;
inline constexpr uint32_t kHeaderDirtyAt = 290;
inline constexpr uint32_t kReservedAt = 291;
inline constexpr uint32_t kPageNumberSize = 4;
static_assert(kRootPagesAt + kIndexDefinitionCount * kPageNumberSize == kAuxiliaryPagesAt);
static_assert(kAuxiliaryPagesAt + kIndexDefinitionCount * kPageNumberSize == kHeaderDirtyAt);
static_assert(kReservedAt + 221 == kFileHeaderSize);

inline constexpr uint32_t kDefinitionsAt = kFileHeaderSize;
inline constexpr uint32_t kDefinitionAreaSize = kIndexDefinitionCount * kIndexDefinitionSize;
inline constexpr uint32_t kIndexFileHeaderSize = kDefinitionsAt + kDefinitionAreaSize;
static_assert(kIndexFileHeaderSize == 25'088);

}  // namespace index_header

namespace page_header {
inline constexpr uint32_t kPageTypeAt = 0;
inline constexpr uint32_t kEntryCountAt = 1;
inline constexpr uint32_t kPreviousPageAt = 3;
inline constexpr uint32_t kNextPageAt = 7;
inline constexpr uint32_t kPackedSizeAt = 11;
inline constexpr uint32_t kPageHeaderSize = 13;
static_assert(kPackedSizeAt + 2 == kPageHeaderSize);
}  // namespace page_header

// A page's role. Types 0 and 3 stand at the top of their tree; a root leaf
// is the only page of its index.
enum class TPageType : uint8_t {
  kRootBranch = 0,
  kBranch = 1,
  kLeaf = 2,
  kRootLeaf = 3,
  kParameter = 4,
};
inline constexpr uint8_t kLastPageType = 4;

// The page-setup index of pages that belong to no index: free pages and the
// full-text parameter pages.
inline constexpr int kNoIndex = -1;

// Deeper descents mean a cycle in a damaged tree.
inline constexpr uint32_t kMaxTreeDepth = 64;

}  // namespace tessil
