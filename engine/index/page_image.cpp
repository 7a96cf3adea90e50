// The on-disk image of a TPage: the 13-byte header, then the entries in
// stored form. Branch pages and uncompressed leaves store fixed-size entries;
// compressed leaves store each key without the bytes it shares with the
// previous key (duplicate count d) and without its trailing zeros (trailing
// count t):
//   duplicate-byte: d, key[d..], pointer
//   trailing-byte:  t, key[..KeySize - t], pointer
//   full:           d, t, key[d..KeySize - t], pointer
// The RecordID suffix of a non-unique key is never taken for trailing zeros.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/core/coding.h"
#include "engine/index/index_file.h"
#include "engine/index/page.h"

namespace tessil {
namespace {

using namespace page_header;

constexpr uint32_t kPointerSize = 4;
constexpr uint32_t kCountSize = 4;

}  // namespace

void TPage::ReadImage(const uint8_t* image) {
  const uint8_t type = image[kPageTypeAt];
  if (type > kLastPageType) RaiseCorrupt();
  type_ = TPageType(type);
  count_ = LoadLE<uint16_t>(image + kEntryCountAt);
  previous_page_ = LoadLE<uint32_t>(image + kPreviousPageAt);
  next_page_ = LoadLE<uint32_t>(image + kNextPageAt);
  packed_size_ = LoadLE<uint16_t>(image + kPackedSizeAt);
  entries_.clear();
  const uint8_t* in = image + kPageHeaderSize;
  if (!HoldsEntries()) {
    // Raw pages: free pages and parameter pages keep their bytes as they are.
    std::memcpy(Data(), in, BufferSize());
    if (type_ == TPageType::kParameter && count_ > BufferSize()) RaiseCorrupt();
    return;
  }
  if (count_ > 0 && PacksKeys()) {
    ReadPackedEntries(in);
    return;
  }
  packed_size_ = 0;
  if (IsLeaf()) {
    ReadFixedEntries(in, key_size_ + kPointerSize);
  } else {
    ReadFixedEntries(in, key_size_ + kPointerSize + (full_text_ ? 0 : kCountSize));
  }
}

void TPage::ReadFixedEntries(const uint8_t* in, uint32_t disk_size) {
  if (count_ > Capacity()) RaiseCorrupt();
  entries_.assign(size_t(count_) * width_, 0);
  for (uint32_t i = 0; i < count_; ++i, in += disk_size) {
    // The stored key, pointer and (for a branch) count are the leading
    // bytes of the unpacked entry.
    std::memcpy(MutableEntry(i), in, disk_size);
  }
}

void TPage::ReadPackedEntries(const uint8_t* in) {
  const uint32_t payload = BufferSize();
  if (packed_size_ > payload) RaiseCorrupt();
  const bool has_duplicate = compression_ != TKeyCompression::kTrailing;
  const bool has_trailing = compression_ != TKeyCompression::kDuplicate;
  const uint32_t suffix = unique_ ? 0 : kRecordIDKeyTieSize;
  entries_.assign(size_t(count_) * width_, 0);
  uint32_t at = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    const uint32_t counts = uint32_t(has_duplicate) + uint32_t(has_trailing);
    if (at + counts > packed_size_) RaiseCorrupt();
    const uint32_t d = has_duplicate ? in[at] : 0;
    const uint32_t t = has_trailing ? in[at + counts - 1] : 0;
    at += counts;
    // The first entry has nothing to share; t never reaches into the suffix.
    if ((i == 0 && d > 0) || d + t > key_size_ || (t > 0 && d + t + suffix > key_size_)) {
      RaiseCorrupt();
    }
    const uint32_t stored = key_size_ - d - t;
    if (at + stored + kPointerSize > packed_size_) RaiseCorrupt();
    uint8_t* entry = MutableEntry(i);
    if (d > 0) std::memcpy(entry, Key(i - 1), d);
    const uint32_t kept = t > 0 ? stored - suffix : stored;  // bytes before the zeros
    std::memcpy(entry + d, in + at, kept);
    if (t > 0) std::memcpy(entry + key_size_ - suffix, in + at + kept, suffix);
    std::memcpy(entry + key_size_ + kPointerAt, in + at + stored, kPointerSize);
    entry[key_size_ + kDuplicateAt] = uint8_t(d);
    entry[key_size_ + kTrailingAt] = uint8_t(t);
    at += stored + kPointerSize;
  }
  if (at != packed_size_) RaiseCorrupt();
}

void TPage::WriteImage(uint8_t* image) const {
  assert(!Overfull() && "Invariant: an overfull page is split before anything else can happen");
  const uint32_t disk_size = index_file_.DiskBufferSize();
  std::memset(image, 0, disk_size);
  image[kPageTypeAt] = uint8_t(type_);
  StoreLE<uint16_t>(image + kEntryCountAt, uint16_t(count_));
  StoreLE<uint32_t>(image + kPreviousPageAt, previous_page_);
  StoreLE<uint32_t>(image + kNextPageAt, next_page_);
  uint8_t* out = image + kPageHeaderSize;
  if (!HoldsEntries()) {
    std::memcpy(out, Data(), BufferSize());
    return;
  }
  if (PacksKeys()) {
    StoreLE<uint16_t>(image + kPackedSizeAt, uint16_t(packed_size_));
    for (uint32_t i = 0; i < count_; ++i)
      out += WritePackedEntry(i, out);
    return;
  }
  const uint32_t entry_size =
      IsLeaf() || full_text_ ? key_size_ + kPointerSize : key_size_ + kPointerSize + kCountSize;
  for (uint32_t i = 0; i < count_; ++i, out += entry_size)
    std::memcpy(out, Key(i), entry_size);
}

uint32_t TPage::WritePackedEntry(uint32_t i, uint8_t* out) const {
  const uint8_t* entry = Key(i);
  const uint32_t d = DuplicateCount(i);
  const uint32_t t = TrailingCount(i);
  uint32_t at = 0;
  if (compression_ != TKeyCompression::kTrailing) out[at++] = uint8_t(d);
  if (compression_ != TKeyCompression::kDuplicate) out[at++] = uint8_t(t);
  const uint32_t suffix = unique_ ? 0 : kRecordIDKeyTieSize;
  const uint32_t stored = key_size_ - d - t;
  const uint32_t kept = t > 0 ? stored - suffix : stored;
  std::memcpy(out + at, entry + d, kept);
  if (t > 0) std::memcpy(out + at + kept, entry + key_size_ - suffix, suffix);
  std::memcpy(out + at + stored, entry + key_size_ + kPointerAt, kPointerSize);
  return at + stored + kPointerSize;
}

}  // namespace tessil
