/*
 * Converts a BLOB block between its file image and the buffer. The header fields are stored
 * little-endian at fixed offsets, and the data follows the 18-byte header. Assign and Clear add
 * the header to the base buffer's copy and reset.
 */
#include "engine/storage/blob_block.h"

#include <cstring>

#include "engine/core/coding.h"

namespace tessil {

using namespace blob_block;

void TBlock::Assign(const TBuffer& other) {
  TBuffer::Assign(other);
  // When `other` is a plain buffer, only its data is copied and this block keeps its own header.
  if (const auto* block = dynamic_cast<const TBlock*>(&other)) header = block->header;
}

void TBlock::Clear(int index_number) {
  TBuffer::Clear(index_number);
  header = {};
}

void TBlock::ReadImage(const uint8_t* image) {
  header.previous_block = LoadLE<uint32_t>(image + kPreviousBlockAt);
  header.next_block = LoadLE<uint32_t>(image + kNextBlockAt);
  header.used_bytes = LoadLE<uint16_t>(image + kUsedBytesAt);
  header.owner_change = LoadLE<uint32_t>(image + kOwnerChangeAt);
  header.total_size = LoadLE<uint32_t>(image + kTotalSizeAt);
  // The image holds kHeaderSize + BufferSize bytes; for example, a 512-byte block gives 494 data
  // bytes.
  std::memcpy(Data(), image + kHeaderSize, BufferSize());
}

void TBlock::WriteImage(uint8_t* image) const {
  StoreLE<uint32_t>(image + kPreviousBlockAt, header.previous_block);
  StoreLE<uint32_t>(image + kNextBlockAt, header.next_block);
  StoreLE<uint16_t>(image + kUsedBytesAt, header.used_bytes);
  StoreLE<uint32_t>(image + kOwnerChangeAt, header.owner_change);
  StoreLE<uint32_t>(image + kTotalSizeAt, header.total_size);
  std::memcpy(image + kHeaderSize, Data(), BufferSize());
}

}  // namespace tessil
