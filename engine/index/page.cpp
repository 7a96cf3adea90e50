#include "engine/index/page.h"

#include <algorithm>
#include <cstring>

#include "engine/core/coding.h"
#include "engine/index/index_file.h"

namespace tessil {
namespace {

constexpr uint32_t kMaxPackCount = 254;
constexpr uint32_t kCountBytes = 4;

}  // namespace

TPage::TPage(TIndexFile& file) : TBuffer(file), index_file_(file) {}

void TPage::RaiseCorrupt() const {
  index_file_.RaiseIndexCorrupt();
}

void TPage::Assign(const TBuffer& other) {
  TBuffer::Assign(other);
  const auto* page = dynamic_cast<const TPage*>(&other);
  if (page == nullptr) return;
  index_number_ = page->index_number_;
  key_size_ = page->key_size_;
  unique_ = page->unique_;
  full_text_ = page->full_text_;
  compression_ = page->compression_;
  width_ = page->width_;
  type_ = page->type_;
  count_ = page->count_;
  previous_page_ = page->previous_page_;
  next_page_ = page->next_page_;
  packed_size_ = page->packed_size_;
  entries_ = page->entries_;
}

void TPage::Clear(int index_number) {
  TBuffer::Clear(index_number);
  index_number_ = index_number;
  const TIndexDefinition* definition =
      index_number == kNoIndex ? nullptr : &index_file_.Definition(uint8_t(index_number));
  key_size_ = definition != nullptr ? definition->key_size : 0;
  unique_ = definition == nullptr || definition->unique;
  full_text_ = definition != nullptr && definition->full_text;
  compression_ = definition != nullptr ? definition->compression : TKeyCompression::kNone;
  width_ = key_size_ + kEntryExtra;
  type_ = index_number == kNoIndex ? TPageType::kParameter : TPageType::kLeaf;
  count_ = previous_page_ = next_page_ = packed_size_ = 0;
  entries_.clear();
}

void TPage::SetType(TPageType type) {
  type_ = type;
  dirty = true;
}

void TPage::SetPreviousPage(uint32_t page) {
  previous_page_ = page;
  dirty = true;
}

void TPage::SetNextPage(uint32_t page) {
  next_page_ = page;
  dirty = true;
}

uint32_t TPage::Pointer(uint32_t i) const {
  return LoadLE<uint32_t>(Key(i) + key_size_ + kPointerAt);
}

uint32_t TPage::Count(uint32_t i) const {
  return LoadLE<uint32_t>(Key(i) + key_size_ + kCountAt);
}

void TPage::SetPointer(uint32_t i, uint32_t pointer) {
  StoreLE<uint32_t>(MutableEntry(i) + key_size_ + kPointerAt, pointer);
  dirty = true;
}

void TPage::SetCount(uint32_t i, uint32_t count) {
  StoreLE<uint32_t>(MutableEntry(i) + key_size_ + kCountAt, count);
  dirty = true;
}

void TPage::SetKey(uint32_t i, const uint8_t* key) {
  if (PacksKeys()) packed_size_ -= DiskEntrySize(i);
  std::memcpy(MutableEntry(i), key, key_size_);
  Repack(i, false);
  Repack(i + 1);
  dirty = true;
}

void TPage::InsertEntry(uint32_t i, const uint8_t* key, uint32_t pointer, uint32_t count) {
  const auto at = entries_.begin() + ptrdiff_t(size_t(i) * width_);
  entries_.insert(at, width_, 0);
  ++count_;
  uint8_t* entry = MutableEntry(i);
  std::memcpy(entry, key, key_size_);
  StoreLE<uint32_t>(entry + key_size_ + kPointerAt, pointer);
  StoreLE<uint32_t>(entry + key_size_ + kCountAt, count);
  Repack(i, false);
  Repack(i + 1);
  dirty = true;
}

void TPage::RemoveEntry(uint32_t i) {
  if (PacksKeys()) packed_size_ -= DiskEntrySize(i);
  const auto at = entries_.begin() + ptrdiff_t(size_t(i) * width_);
  entries_.erase(at, at + width_);
  --count_;
  Repack(i);
  dirty = true;
}

void TPage::MoveEntries(uint32_t first, uint32_t count, TPage& target, uint32_t at) {
  uint32_t moved_size = 0;
  for (uint32_t i = first; PacksKeys() && i < first + count; ++i)
    moved_size += DiskEntrySize(i);
  const auto begin = entries_.begin() + ptrdiff_t(size_t(first) * width_);
  const auto end = begin + ptrdiff_t(size_t(count) * width_);
  target.entries_.insert(target.entries_.begin() + ptrdiff_t(size_t(at) * width_), begin, end);
  target.count_ += count;
  entries_.erase(begin, end);
  count_ -= count;
  // Inside the moved run every entry keeps its predecessor; only the entries
  // next to where the run left and where it arrived see a new one.
  if (PacksKeys()) {
    packed_size_ -= moved_size;
    target.packed_size_ += moved_size;
  }
  Repack(first);
  target.Repack(at);
  target.Repack(at + count);
  dirty = target.dirty = true;
}

uint64_t TPage::SubtreeCount() const {
  if (IsLeaf()) return count_;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count_; ++i)
    total += Count(i);
  return total;
}

uint32_t TPage::Capacity() const {
  const uint32_t payload = index_file_.DiskBufferSize() - page_header::kPageHeaderSize;
  const uint32_t branch_extra = full_text_ ? kCountBytes : 2 * kCountBytes;
  return payload / (key_size_ + (IsLeaf() ? kCountBytes : branch_extra));
}

bool TPage::Overfull() const {
  if (!HoldsEntries()) return false;
  if (!PacksKeys()) return count_ > Capacity();
  return packed_size_ > index_file_.DiskBufferSize() - page_header::kPageHeaderSize;
}

void TPage::MakeFree(uint32_t next_free) {
  entries_.clear();
  count_ = packed_size_ = 0;
  previous_page_ = 0;
  next_page_ = next_free;
  dirty = true;
}

void TPage::SetRawUsed(uint32_t used) {
  type_ = TPageType::kParameter;
  count_ = used;
  dirty = true;
}

uint32_t TPage::PackedEntrySize(uint32_t duplicate, uint32_t trailing) const {
  switch (compression_) {
    case TKeyCompression::kDuplicate:
      return key_size_ - duplicate + 5;
    case TKeyCompression::kTrailing:
      return key_size_ - trailing + 5;
    case TKeyCompression::kFull:
      return key_size_ - duplicate - trailing + 6;
    case TKeyCompression::kNone:
      break;
  }
  return key_size_ + kCountBytes;
}

uint32_t TPage::DiskEntrySize(uint32_t i) const {
  return PackedEntrySize(DuplicateCount(i), TrailingCount(i));
}

TPage::TPackCounts TPage::PackCounts(const uint8_t* previous, const uint8_t* key) const {
  TPackCounts counts;
  if (previous != nullptr && compression_ != TKeyCompression::kTrailing) {
    const uint32_t limit = std::min<uint32_t>(kMaxPackCount, key_size_);
    while (counts.duplicate < limit && previous[counts.duplicate] == key[counts.duplicate])
      ++counts.duplicate;
  }
  if (compression_ != TKeyCompression::kDuplicate) {
    // The RecordID suffix of a non-unique key is always kept.
    const uint32_t suffix = unique_ ? 0 : kRecordIDKeyTieSize;
    const bool room = unique_ || key_size_ - counts.duplicate > kRecordIDKeyTieSize;
    for (uint32_t at = key_size_ - suffix;
         room && at > counts.duplicate && counts.trailing < kMaxPackCount && key[at - 1] == 0;
         --at) {
      ++counts.trailing;
    }
  }
  return counts;
}

void TPage::Repack(uint32_t i, bool counted) {
  if (!PacksKeys() || i >= count_) return;
  if (counted) packed_size_ -= DiskEntrySize(i);
  uint8_t* entry = MutableEntry(i);
  const TPackCounts counts = PackCounts(i > 0 ? Key(i - 1) : nullptr, entry);
  entry[key_size_ + kDuplicateAt] = uint8_t(counts.duplicate);
  entry[key_size_ + kTrailingAt] = uint8_t(counts.trailing);
  packed_size_ += DiskEntrySize(i);
}

bool TPage::OverfullWith(uint32_t i, const uint8_t* key) const {
  if (!PacksKeys()) return count_ + 1 > Capacity();
  const TPackCounts counts = PackCounts(i > 0 ? Key(i - 1) : nullptr, key);
  uint32_t size = packed_size_ + PackedEntrySize(counts.duplicate, counts.trailing);
  if (i < count_) {
    // The entry that will follow the new one shares its bytes with it instead.
    const TPackCounts next = PackCounts(key, Key(i));
    size = size - DiskEntrySize(i) + PackedEntrySize(next.duplicate, next.trailing);
  }
  return size > index_file_.DiskBufferSize() - page_header::kPageHeaderSize;
}

}  // namespace tessil
