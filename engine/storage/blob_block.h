// TBlock: one block of a BLOB file. The block header is kept apart from the
// data, which holds the block's share of a value (block size - 18 bytes).
//
// Block image: previous block (4) | next block (4) | used bytes (2) |
//   owner change (4) | total size (4) | data (block size - 18), unused bytes
//   zero.
// A chain's blocks all carry the change number of the value that owns them;
// only the first block carries the stored size of the whole value. A free
// block keeps its old owner and links to the next free block.
#pragma once

#include <cstdint>

#include "engine/buffers/buffer.h"

namespace tessil {

namespace blob_block {
inline constexpr uint32_t kPreviousBlockAt = 0;
inline constexpr uint32_t kNextBlockAt = 4;
inline constexpr uint32_t kUsedBytesAt = 8;
inline constexpr uint32_t kOwnerChangeAt = 10;
inline constexpr uint32_t kTotalSizeAt = 14;
inline constexpr uint32_t kHeaderSize = 18;
static_assert(kTotalSizeAt + sizeof(uint32_t) == kHeaderSize);
}  // namespace blob_block

struct TBlockHeader {
  uint32_t previous_block = 0;  // 0 for the first block of a chain
  uint32_t next_block = 0;      // 0 for the last; the next free block when free
  uint16_t used_bytes = 0;      // bytes of the value held in this block
  uint32_t owner_change = 0;    // change number of the value owning the chain
  uint32_t total_size = 0;      // first block only: the stored size of the value

  bool operator==(const TBlockHeader&) const = default;
};

class TBlock : public TBuffer {
 public:
  // Sizes the data to the file's data part (block size - 18).
  explicit TBlock(TBufferedFile& file) : TBuffer(file) {}

  // Copies the block header too when `other` is a block.
  void Assign(const TBuffer& other) override;
  // Zeroes the header and the data; clears Dirty.
  void Clear(int index_number) override;

  TBlockHeader header;

 protected:
  void ReadImage(const uint8_t* image) override;
  void WriteImage(uint8_t* image) const override;
};

}  // namespace tessil
