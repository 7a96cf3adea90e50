/*
 * Holds one index page's header values and its entries unpacked to a fixed width, marking the
 * buffer dirty on every change. Each entry edit (insert, remove, set key, move) adjusts the entry
 * count first, then calls Repack on every entry whose predecessor changed. Repack rewrites that
 * entry's duplicate and trailing counts and keeps the header's packed size equal to the sum of the
 * on-disk entry sizes of a compressed leaf. Capacity, Overfull and OverfullWith judge splits by
 * that packed size, or by entry count on pages that do not pack.
 */
#include "engine/index/page.h"

#include <algorithm>
#include <cstring>

#include "engine/core/coding.h"
#include "engine/index/index_file.h"

namespace tessil {
namespace {

// Caps a duplicate or trailing count, each of which is kept in one byte of the entry.
constexpr uint32_t kMaxPackCount = 254;

}  // namespace

TPage::TPage(TIndexFile& file) : TBuffer(file), index_file_(file) {}

void TPage::RaiseCorrupt() const {
  index_file_.RaiseIndexCorrupt();
}

void TPage::Assign(const TBuffer& other) {
  TBuffer::Assign(other);
  // Only a TPage source carries setup, header and entries; from any other buffer just the base
  // part is copied.
  if (const auto* page = dynamic_cast<const TPage*>(&other)) {
    setup_ = page->setup_;
    header_ = page->header_;
    entries_ = page->entries_;
  }
}

void TPage::Clear(int index_number) {
  TBuffer::Clear(index_number);
  // Every Clear resets the setup; with kNoIndex the page becomes a parameter page whose bytes stay
  // raw.
  setup_ = TSetup{.index_number = index_number};
  header_ = THeader{};
  entries_.clear();
  if (index_number == kNoIndex) {
    header_.type = TPageType::kParameter;
    return;
  }
  const TIndexDefinition& definition = index_file_.Definition(uint8_t(index_number));
  setup_.key_size = definition.key_size;
  setup_.unique = definition.unique;
  setup_.full_text = definition.full_text;
  setup_.compression = definition.compression;
  // An unpacked entry is the key followed by pointer, count, duplicate and trailing bytes.
  setup_.width = setup_.key_size + kEntryExtra;
}

void TPage::SetType(TPageType type) {
  header_.type = type;
  dirty = true;
}

void TPage::SetPreviousPage(uint32_t page) {
  header_.previous_page = page;
  dirty = true;
}

void TPage::SetNextPage(uint32_t page) {
  header_.next_page = page;
  dirty = true;
}

void TPage::SetPointer(uint32_t i, uint32_t pointer) {
  StoreLE<uint32_t>(MutableEntry(i) + setup_.key_size + kPointerAt, pointer);
  dirty = true;
}

void TPage::SetCount(uint32_t i, uint32_t count) {
  StoreLE<uint32_t>(MutableEntry(i) + setup_.key_size + kCountAt, count);
  dirty = true;
}

void TPage::SetKey(uint32_t i, const uint8_t* key) {
  // The old size leaves PackedSize() before the key changes, so Repack(i, false) adds the new size
  // without subtracting again; Repack(i + 1) follows because the next entry's duplicate count was
  // measured against the old key.
  if (PacksKeys()) header_.packed_size -= DiskEntrySize(i);
  std::memcpy(MutableEntry(i), key, setup_.key_size);
  Repack(i, false);
  Repack(i + 1);
  dirty = true;
}

void TPage::InsertEntry(uint32_t i, const uint8_t* key, uint32_t pointer, uint32_t count) {
  const auto at = entries_.begin() + ptrdiff_t(size_t(i) * setup_.width);
  entries_.insert(at, setup_.width, 0);
  // The count must grow first, since Repack ignores indexes at or past EntryCount().
  ++header_.count;
  uint8_t* entry = MutableEntry(i);
  std::memcpy(entry, key, setup_.key_size);
  StoreLE<uint32_t>(entry + setup_.key_size + kPointerAt, pointer);
  StoreLE<uint32_t>(entry + setup_.key_size + kCountAt, count);
  // The new entry is not yet in PackedSize(), hence counted is false; the entry formerly at i now
  // follows it and is repacked against it.
  Repack(i, false);
  Repack(i + 1);
  dirty = true;
}

void TPage::RemoveEntry(uint32_t i) {
  // The removed entry's size is read while it still exists; after the erase, the entry that moves
  // to i has a new predecessor.
  if (PacksKeys()) header_.packed_size -= DiskEntrySize(i);
  const auto at = entries_.begin() + ptrdiff_t(size_t(i) * setup_.width);
  entries_.erase(at, at + setup_.width);
  --header_.count;
  Repack(i);
  dirty = true;
}

void TPage::MoveEntries(uint32_t first, uint32_t count, TPage& target, uint32_t at) {
  uint32_t moved_size = 0;
  // Sizes are summed before the erase, as DiskEntrySize reads the entries themselves.
  for (uint32_t i = first; PacksKeys() && i < first + count; ++i)
    moved_size += DiskEntrySize(i);
  const auto begin = entries_.begin() + ptrdiff_t(size_t(first) * setup_.width);
  const auto end = begin + ptrdiff_t(size_t(count) * setup_.width);
  target.entries_.insert(target.entries_.begin() + ptrdiff_t(size_t(at) * setup_.width), begin,
                         end);
  target.header_.count += count;
  entries_.erase(begin, end);
  header_.count -= count;
  // Inside the moved run every entry keeps its predecessor; only the entries
  // next to where the run left and where it arrived see a new one.
  if (PacksKeys()) {
    header_.packed_size -= moved_size;
    target.header_.packed_size += moved_size;
  }
  Repack(first);
  target.Repack(at);
  target.Repack(at + count);
  dirty = target.dirty = true;
}

uint64_t TPage::SubtreeCount() const {
  // A branch sums its entries' 32-bit counts in 64 bits.
  if (IsLeaf()) return header_.count;
  uint64_t total = 0;
  for (uint32_t i = 0; i < header_.count; ++i)
    total += Count(i);
  return total;
}

uint32_t TPage::Capacity() const {
  // Example with a 1000-byte payload and a 16-byte key: a leaf holds 1000 / 20 = 50 entries, a
  // branch 1000 / 24 = 41, a full-text branch 50.
  const uint32_t payload = index_file_.DiskBufferSize() - page_header::kPageHeaderSize;
  // The full-text index keeps no counts in its branches.
  const uint32_t branch_extra = kPointerBytes + (setup_.full_text ? 0 : kCountBytes);
  return payload / (setup_.key_size + (IsLeaf() ? kPointerBytes : branch_extra));
}

bool TPage::Overfull() const {
  // Raw pages never split; compressed leaves are judged by bytes, all other pages by entry count.
  if (!HoldsEntries()) return false;
  if (!PacksKeys()) return header_.count > Capacity();
  return header_.packed_size > index_file_.DiskBufferSize() - page_header::kPageHeaderSize;
}

void TPage::MakeFree(uint32_t next_free) {
  entries_.clear();
  // The free-chain link lives in the next-page field; the type is left unchanged.
  header_.count = header_.packed_size = 0;
  header_.previous_page = 0;
  header_.next_page = next_free;
  dirty = true;
}

void TPage::SetRawUsed(uint32_t used) {
  header_.type = TPageType::kParameter;
  // On a parameter page the count field holds the raw bytes used.
  header_.count = used;
  dirty = true;
}

uint32_t TPage::PackedEntrySize(uint32_t duplicate, uint32_t trailing) const {
  const uint32_t counts = uint32_t(StoresDuplicateCount()) + uint32_t(StoresTrailingCount());
  // Example: a 20-byte key with 5 duplicate and 3 trailing bytes, both counts stored, takes 2 + 20
  // - 5 - 3 + 4 = 18 bytes.
  return counts + setup_.key_size - duplicate - trailing + kPointerBytes;
}

uint32_t TPage::DiskEntrySize(uint32_t i) const {
  return PackedEntrySize(DuplicateCount(i), TrailingCount(i));
}

TPage::TPackCounts TPage::PackCounts(const uint8_t* previous, const uint8_t* key) const {
  TPackCounts counts;
  if (previous != nullptr && StoresDuplicateCount()) {
    // Leading bytes equal to the previous key are counted, up to kMaxPackCount or the whole key.
    const uint32_t limit = std::min<uint32_t>(kMaxPackCount, setup_.key_size);
    while (counts.duplicate < limit && previous[counts.duplicate] == key[counts.duplicate])
      ++counts.duplicate;
  }
  if (StoresTrailingCount()) {
    // The RecordID suffix of a non-unique key is always kept.
    const uint32_t suffix = setup_.unique ? 0 : kRecordIDKeyTieSize;
    // Trailing zeros are counted back from the start of the suffix, never into the duplicate run;
    // a non-unique key whose duplicate run reaches into the suffix drops none. Example: the unique
    // 8-byte key A B 0 0 0 0 0 0 after A C... gives duplicate 1, trailing 6.
    const bool room = setup_.unique || setup_.key_size - counts.duplicate > kRecordIDKeyTieSize;
    for (uint32_t at = setup_.key_size - suffix;
         room && at > counts.duplicate && counts.trailing < kMaxPackCount && key[at - 1] == 0;
         --at) {
      ++counts.trailing;
    }
  }
  return counts;
}

void TPage::Repack(uint32_t i, bool counted) {
  if (!PacksKeys() || i >= header_.count) return;
  if (counted) header_.packed_size -= DiskEntrySize(i);
  uint8_t* entry = MutableEntry(i);
  // Each entry is packed against its predecessor on the page, the first against nothing.
  const TPackCounts counts = PackCounts(i > 0 ? Key(i - 1) : nullptr, entry);
  entry[setup_.key_size + kDuplicateAt] = uint8_t(counts.duplicate);
  entry[setup_.key_size + kTrailingAt] = uint8_t(counts.trailing);
  header_.packed_size += DiskEntrySize(i);
}

bool TPage::OverfullWith(uint32_t i, const uint8_t* key) const {
  // Pages that do not pack only check the count against Capacity().
  if (!PacksKeys()) return header_.count + 1 > Capacity();
  const TPackCounts counts = PackCounts(i > 0 ? Key(i - 1) : nullptr, key);
  uint32_t size = header_.packed_size + PackedEntrySize(counts.duplicate, counts.trailing);
  if (i < header_.count) {
    // The entry that will follow the new one shares its bytes with it instead.
    const TPackCounts next = PackCounts(key, Key(i));
    size = size - DiskEntrySize(i) + PackedEntrySize(next.duplicate, next.trailing);
  }
  // The limit is the page payload, the same one Overfull uses.
  return size > index_file_.DiskBufferSize() - page_header::kPageHeaderSize;
}

}  // namespace tessil
