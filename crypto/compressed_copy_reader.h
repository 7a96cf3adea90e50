// TCompressedCopyReader: reads back the copy of a file that
// TCompressedCopyWriter wrote, compressed or not, from a byte source.
//
// Life cycle: the constructor reads the first 16 bytes; when they are the
// marker it reads the level byte, otherwise it rewinds them and the copy is
// read raw. Each ReadChunk yields the next piece of the file until the copy
// ends:
//   - without a size (a copy file): at the end of the source, at a chunk
//     length below 1, or (raw) after a short read;
//   - with a size (a file inside a backup stream): once that many bytes came
//     back, leaving the source just after the copy.
// Every stored length is checked before it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "crypto/byte_stream.h"

namespace tessil {

class TCompressedCopyReader {
 public:
  // Raises TESSIL_UNCOMPRESS (15002) when the marker is not followed by a
  // level of 1 to 9; the source's error when reading fails.
  explicit TCompressedCopyReader(TByteSource& source, std::optional<uint64_t> size = std::nullopt);
  TCompressedCopyReader(const TCompressedCopyReader&) = delete;
  TCompressedCopyReader& operator=(const TCompressedCopyReader&) = delete;

  bool Compressed() const { return level_ > 0; }
  // The level the copy was written with; 0 for an uncompressed copy.
  uint8_t Level() const { return level_; }

  // Replaces `chunk` with the next at most kCopyChunkSize bytes of the file;
  // false, with `chunk` empty, once the copy has ended. Raises
  // TESSIL_UNCOMPRESS (15002) for a damaged chunk: a stored length above
  // kMaxStoredChunkSize, a truncated or corrupt stream, or more bytes than
  // the size given.
  bool ReadChunk(std::vector<uint8_t>& chunk);

 private:
  bool ReadStoredChunk(std::vector<uint8_t>& chunk);
  bool ReadRawChunk(std::vector<uint8_t>& chunk);
  // What the size still allows; kCopyChunkSize when there is no size.
  size_t Allowance() const;

  TByteSource& source_;
  const std::optional<uint64_t> size_;
  uint8_t level_ = 0;
  uint64_t done_ = 0;
  bool ended_ = false;
};

}  // namespace tessil
