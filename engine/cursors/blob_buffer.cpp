/*
 * Holds one open BLOB value as a byte vector, together with the reference it came from, a modified
 * flag and an opener count that starts at the constructor's one opener. Load and MarkStored
 * replace the reference. Write and Truncate act only on a read-write value and set the modified
 * flag, which MarkStored clears after a post.
 */
#include "engine/cursors/blob_buffer.h"

#include <algorithm>
#include <cstring>

namespace tessil {

TBlobBuffer::TBlobBuffer(const TFieldDefinition& field, TBlobReference stored,
                         uint32_t record_number, TBlobOpenMode mode, bool free_with_edit)
    : field_(field),
      stored_(stored),
      record_number_(record_number),
      mode_(mode),
      free_with_edit_(free_with_edit) {}

void TBlobBuffer::MarkStored(TBlobReference stored, uint32_t record_number) {
  stored_ = stored;
  record_number_ = record_number;
  modified_ = false;
}

void TBlobBuffer::Load(std::vector<uint8_t> value, TBlobReference stored) {
  data_ = std::move(value);
  stored_ = stored;
}

uint32_t TBlobBuffer::Read(uint32_t offset, uint32_t count, uint8_t* destination) const {
  // Nothing asked: the destination may be no buffer at all.
  if (offset >= Size() || count == 0) return 0;
  // The check above keeps offset below Size(), so this cannot underflow: 10 bytes asked at offset
  // 95 of a 100-byte value copy 5.
  const uint32_t taken = std::min(count, Size() - offset);
  std::memcpy(destination, data_.data() + offset, taken);
  return taken;
}

void TBlobBuffer::Write(uint32_t offset, uint32_t count, const uint8_t* source) {
  if (!Writable()) return;
  modified_ = true;
  // resize fills new bytes with zeros, so writing 4 bytes at offset 10 of an empty value leaves
  // bytes 0 to 9 zero and a size of 14.
  if (size_t(offset) + count > data_.size()) data_.resize(size_t(offset) + count);
  if (count != 0) std::memcpy(data_.data() + offset, source, count);
}

void TBlobBuffer::Truncate(uint32_t size) {
  if (!Writable()) return;
  modified_ = true;
  data_.resize(size);
}

void TBlobBuffer::Reopen(TBlobOpenMode mode, bool free_with_edit) {
  // A read-write open raises the mode; a read open never lowers it.
  ++openers_;
  // An opener that means to keep the value past the edit keeps it for all.
  if (mode == TBlobOpenMode::kReadWrite) {
    mode_ = mode;
    if (!free_with_edit) free_with_edit_ = false;
  }
}

bool TBlobBuffer::Release() {
  // Extra releases do not wrap the count below zero; they keep answering true.
  if (openers_ != 0) --openers_;
  return openers_ == 0;
}

}  // namespace tessil
