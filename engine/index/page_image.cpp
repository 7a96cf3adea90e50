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
using namespace page_header;

void TPage::ReadImage(const uint8_t* image) {
  const uint8_t type = image[kPageTypeAt];
  // A page read for an index is a tree page: a parameter page there would
  // count raw bytes as entries it does not hold.
  if (type > kLastPageType ||
      (setup_.index_number != kNoIndex && TPageType(type) == TPageType::kParameter)) {
    RaiseCorrupt();
  }
  header_.type = TPageType(type);
  header_.count = LoadLE<uint16_t>(image + kEntryCountAt);
  header_.previous_page = LoadLE<uint32_t>(image + kPreviousPageAt);
  header_.next_page = LoadLE<uint32_t>(image + kNextPageAt);
  header_.packed_size = LoadLE<uint16_t>(image + kPackedSizeAt);
  entries_.clear();
  const uint8_t* in = image + kPageHeaderSize;
  if (!HoldsEntries()) {
    // Raw pages: free pages and parameter pages keep their bytes as they are.
    std::memcpy(Data(), in, BufferSize());
    if (header_.type == TPageType::kParameter && header_.count > BufferSize()) RaiseCorrupt();
    return;
  }
  if (header_.count > 0 && PacksKeys()) {
    ReadPackedEntries(in);
    return;
  }
  // Only compressed leaves have a packed size: one elsewhere means that the
  // page was written under another compression than its index has now.
  if (header_.packed_size != 0) RaiseCorrupt();
  if (IsLeaf()) {
    ReadFixedEntries(in, setup_.key_size + kPointerBytes);
  } else {
    ReadFixedEntries(in, setup_.key_size + kPointerBytes + (setup_.full_text ? 0 : kCountBytes));
  }
}

void TPage::ReadFixedEntries(const uint8_t* in, uint32_t disk_size) {
  if (header_.count > Capacity()) RaiseCorrupt();
  entries_.assign(size_t(header_.count) * setup_.width, 0);
  for (uint32_t i = 0; i < header_.count; ++i, in += disk_size) {
    // The stored key, pointer and (for a branch) count are the leading
    // bytes of the unpacked entry.
    std::memcpy(MutableEntry(i), in, disk_size);
  }
}

void TPage::ReadPackedEntries(const uint8_t* in) {
  const bool has_duplicate = StoresDuplicateCount();
  const bool has_trailing = StoresTrailingCount();
  const uint32_t counts = uint32_t(has_duplicate) + uint32_t(has_trailing);
  // Every entry takes at least its counts and its pointer: a count the
  // packed bytes cannot hold is refused before anything is allocated.
  const uint64_t least = uint64_t(header_.count) * (counts + kPointerBytes);
  if (header_.packed_size > BufferSize() || least > header_.packed_size) RaiseCorrupt();
  const uint32_t suffix = setup_.unique ? 0 : kRecordIDKeyTieSize;
  // Every byte of every entry is written below: the buffer needs no zeroing
  // first (unpacking is most of what reading a compressed leaf costs).
  entries_.resize(size_t(header_.count) * setup_.width);
  uint32_t at = 0;
  for (uint32_t i = 0; i < header_.count; ++i) {
    if (at + counts > header_.packed_size) RaiseCorrupt();
    const uint32_t d = has_duplicate ? in[at] : 0;
    const uint32_t t = has_trailing ? in[at + counts - 1] : 0;
    at += counts;
    // The first entry has nothing to share; t never reaches into the suffix.
    if ((i == 0 && d > 0) || d + t > setup_.key_size ||
        (t > 0 && d + t + suffix > setup_.key_size)) {
      RaiseCorrupt();
    }
    const uint32_t stored = setup_.key_size - d - t;
    if (at + stored + kPointerBytes > header_.packed_size) RaiseCorrupt();
    uint8_t* entry = MutableEntry(i);
    if (d > 0) std::memcpy(entry, Key(i - 1), d);
    const uint32_t kept = t > 0 ? stored - suffix : stored;  // bytes before the zeros
    std::memcpy(entry + d, in + at, kept);
    if (t > 0) {
      std::memset(entry + d + kept, 0, t);
      std::memcpy(entry + setup_.key_size - suffix, in + at + kept, suffix);
    }
    std::memcpy(entry + setup_.key_size + kPointerAt, in + at + stored, kPointerBytes);
    std::memset(entry + setup_.key_size + kCountAt, 0, kCountBytes);
    entry[setup_.key_size + kDuplicateAt] = uint8_t(d);
    entry[setup_.key_size + kTrailingAt] = uint8_t(t);
    at += stored + kPointerBytes;
  }
  if (at != header_.packed_size) RaiseCorrupt();
}

void TPage::WriteImage(uint8_t* image) const {
  assert(!Overfull() && "Invariant: an overfull page is split before anything else can happen");
  const uint32_t disk_size = index_file_.DiskBufferSize();
  std::memset(image, 0, disk_size);
  image[kPageTypeAt] = uint8_t(header_.type);
  StoreLE<uint16_t>(image + kEntryCountAt, uint16_t(header_.count));
  StoreLE<uint32_t>(image + kPreviousPageAt, header_.previous_page);
  StoreLE<uint32_t>(image + kNextPageAt, header_.next_page);
  uint8_t* out = image + kPageHeaderSize;
  if (!HoldsEntries()) {
    std::memcpy(out, Data(), BufferSize());
    return;
  }
  if (PacksKeys()) {
    StoreLE<uint16_t>(image + kPackedSizeAt, uint16_t(header_.packed_size));
    for (uint32_t i = 0; i < header_.count; ++i)
      out += WritePackedEntry(i, out);
    return;
  }
  const uint32_t entry_size = IsLeaf() || setup_.full_text
                                  ? setup_.key_size + kPointerBytes
                                  : setup_.key_size + kPointerBytes + kCountBytes;
  for (uint32_t i = 0; i < header_.count; ++i, out += entry_size)
    std::memcpy(out, Key(i), entry_size);
}

uint32_t TPage::WritePackedEntry(uint32_t i, uint8_t* out) const {
  const uint8_t* entry = Key(i);
  const uint32_t d = DuplicateCount(i);
  const uint32_t t = TrailingCount(i);
  uint32_t at = 0;
  if (StoresDuplicateCount()) out[at++] = uint8_t(d);
  if (StoresTrailingCount()) out[at++] = uint8_t(t);
  const uint32_t suffix = setup_.unique ? 0 : kRecordIDKeyTieSize;
  const uint32_t stored = setup_.key_size - d - t;
  const uint32_t kept = t > 0 ? stored - suffix : stored;
  std::memcpy(out + at, entry + d, kept);
  if (t > 0) std::memcpy(out + at + kept, entry + setup_.key_size - suffix, suffix);
  std::memcpy(out + at + stored, entry + setup_.key_size + kPointerAt, kPointerBytes);
  return at + stored + kPointerBytes;
}

}  // namespace tessil
