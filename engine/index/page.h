// TPage: one page of an index file in the cache, with its header fields apart
// and its entries unpacked to a fixed width, so that a binary search can
// index them directly.
//
// What it owns: the header values and `entries_`, EntryCount() entries of
// EntryWidth() = KeySize + 10 bytes each:
//   key (KeySize) | pointer (4) | count (4) | duplicate count (1) |
//   trailing count (1)
// The pointer is a child page (branch) or a record slot (leaf); the count is
// the number of leaf entries below a branch entry; the last two bytes give
// the packed form of a compressed leaf entry. A parameter page (and any page
// read for no index) keeps its raw bytes in the buffer's data instead.
//
// Setup: Clear(index) fits the page to index `index` (key size, uniqueness,
// full-text, compression) or, with kNoIndex, to none. ReadImage unpacks with
// that setup and raises 8965 for an image that does not decode.
//
// Invariants:
//  1. entries_.size() == EntryCount() x EntryWidth().
//  2. On a compressed leaf every entry's duplicate and trailing counts are
//     those of its key against the previous entry on the page (0 for the
//     first), and PackedSize() is the sum of the entries' packed sizes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/buffers/buffer.h"
#include "engine/core/coding.h"
#include "engine/index/index_layout.h"
#include "engine/index/uninitialized_allocator.h"
#include "engine/storage/index_definition.h"

namespace tessil {

class TIndexFile;

class TPage : public TBuffer {
 public:
  explicit TPage(TIndexFile& file);

  // Copies the header, the setup and the entries of `other` too.
  void Assign(const TBuffer& other) override;
  // Empties the page and fits it to index `index_number` (or kNoIndex).
  void Clear(int index_number) override;

  // --- setup -------------------------------------------------------------------
  int IndexNumber() const { return setup_.index_number; }
  uint16_t KeySize() const { return setup_.key_size; }
  bool FullText() const { return setup_.full_text; }
  uint32_t EntryWidth() const { return setup_.width; }

  // --- header ------------------------------------------------------------------
  TPageType Type() const { return header_.type; }
  void SetType(TPageType type);
  bool IsLeaf() const {
    return header_.type == TPageType::kLeaf || header_.type == TPageType::kRootLeaf;
  }
  bool IsRoot() const {
    return header_.type == TPageType::kRootBranch || header_.type == TPageType::kRootLeaf;
  }
  uint32_t EntryCount() const { return header_.count; }
  uint32_t PreviousPage() const { return header_.previous_page; }
  uint32_t NextPage() const { return header_.next_page; }
  void SetPreviousPage(uint32_t page);
  void SetNextPage(uint32_t page);
  uint32_t PackedSize() const { return header_.packed_size; }

  // --- entries (0-based) -------------------------------------------------------------
  const uint8_t* Key(uint32_t i) const { return entries_.data() + size_t(i) * setup_.width; }
  // Inline: a cursor copies every pointer of a leaf it stands on.
  uint32_t Pointer(uint32_t i) const {
    return LoadLE<uint32_t>(Key(i) + setup_.key_size + kPointerAt);
  }
  uint32_t Count(uint32_t i) const { return LoadLE<uint32_t>(Key(i) + setup_.key_size + kCountAt); }
  uint8_t DuplicateCount(uint32_t i) const { return Key(i)[setup_.key_size + kDuplicateAt]; }
  uint8_t TrailingCount(uint32_t i) const { return Key(i)[setup_.key_size + kTrailingAt]; }
  void SetPointer(uint32_t i, uint32_t pointer);
  void SetCount(uint32_t i, uint32_t count);
  void SetKey(uint32_t i, const uint8_t* key);
  void InsertEntry(uint32_t i, const uint8_t* key, uint32_t pointer, uint32_t count);
  void RemoveEntry(uint32_t i);
  // Moves `count` entries from `first` on to position `at` of `target`, a
  // page of the same setup and kind.
  void MoveEntries(uint32_t first, uint32_t count, TPage& target, uint32_t at);
  // Keys below this page: the entry count of a leaf, the sum of the counts
  // of a branch.
  uint64_t SubtreeCount() const;

  // --- capacity and freeing ------------------------------------------------------------
  // Entries that a branch or an uncompressed leaf can hold.
  uint32_t Capacity() const;
  // True when the page holds more than fits on disk and must be split.
  bool Overfull() const;
  // True when inserting `key` at `i` would make the page overfull.
  bool OverfullWith(uint32_t i, const uint8_t* key) const;
  // Turns the page into a free page whose successor is `next_free`.
  void MakeFree(uint32_t next_free);
  // Marks a parameter page holding `used` bytes of raw data.
  void SetRawUsed(uint32_t used);

 protected:
  void ReadImage(const uint8_t* image) override;
  void WriteImage(uint8_t* image) const override;

 private:
  // Offsets inside an entry, after its key.
  static constexpr uint32_t kPointerBytes = 4;
  static constexpr uint32_t kCountBytes = 4;
  static constexpr uint32_t kPointerAt = 0;
  static constexpr uint32_t kCountAt = kPointerAt + kPointerBytes;
  static constexpr uint32_t kDuplicateAt = kCountAt + kCountBytes;
  static constexpr uint32_t kTrailingAt = kDuplicateAt + 1;
  static constexpr uint32_t kEntryExtra = kTrailingAt + 1;
  static_assert(kEntryExtra == 10);

  struct TPackCounts {
    uint32_t duplicate = 0;
    uint32_t trailing = 0;
  };

  uint8_t* MutableEntry(uint32_t i) { return entries_.data() + size_t(i) * setup_.width; }
  bool PacksKeys() const { return IsLeaf() && setup_.compression != TKeyCompression::kNone; }
  // Which counts a packed entry begins with: d unless only trailing bytes
  // are dropped, t unless only duplicate bytes are.
  bool StoresDuplicateCount() const {
    return PacksKeys() && setup_.compression != TKeyCompression::kTrailing;
  }
  bool StoresTrailingCount() const {
    return PacksKeys() && setup_.compression != TKeyCompression::kDuplicate;
  }
  // False for free and parameter pages read for no index, and for parameter
  // pages: their bytes are raw.
  bool HoldsEntries() const {
    return setup_.index_number != kNoIndex && header_.type != TPageType::kParameter;
  }
  // The bytes entry `i` takes on disk.
  uint32_t DiskEntrySize(uint32_t i) const;
  uint32_t PackedEntrySize(uint32_t duplicate, uint32_t trailing) const;
  // The packed form of `key` after `previous` (nullptr for a first entry).
  TPackCounts PackCounts(const uint8_t* previous, const uint8_t* key) const;
  // Recomputes the packed form of entry `i` (when it exists) and corrects
  // PackedSize(); `counted` says whether its old size is in PackedSize().
  void Repack(uint32_t i, bool counted = true);
  // Image conversion helpers (page_image.cpp).
  void ReadFixedEntries(const uint8_t* in, uint32_t disk_size);
  void ReadPackedEntries(const uint8_t* in);
  uint32_t WritePackedEntry(uint32_t i, uint8_t* out) const;
  [[noreturn]] void RaiseCorrupt() const;

  // What Clear takes from the index definition.
  struct TSetup {
    int index_number = kNoIndex;
    uint16_t key_size = 0;
    bool unique = true;
    bool full_text = false;
    TKeyCompression compression = TKeyCompression::kNone;
    uint32_t width = kEntryExtra;
  };
  // The values of the image's page header.
  struct THeader {
    TPageType type = TPageType::kLeaf;
    uint32_t count = 0;
    uint32_t previous_page = 0;
    uint32_t next_page = 0;
    uint32_t packed_size = 0;
  };

  TIndexFile& index_file_;
  TSetup setup_;
  THeader header_;
  // Unpacking a leaf writes every byte of its entries: no zeroing first.
  std::vector<uint8_t, TUninitializedAllocator<uint8_t>> entries_;
};

}  // namespace tessil
