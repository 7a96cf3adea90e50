// TCompressedCopyWriter: writes the copy of a file onto a byte sink, either
// compressed (marker, level byte, then one zlib chunk per 65,528 bytes) or
// uncompressed (the bytes as they are).
//
// Life cycle: the constructor writes the header of a compressed copy; each
// Write appends the next bytes of the file. A chunk never spans two calls, so
// callers pass the file in pieces of kCopyChunkSize bytes for the best ratio.
#pragma once

#include <cstdint>
#include <span>

#include "crypto/byte_stream.h"

namespace tessil {

class TCompressedCopyWriter {
 public:
  // Starts a copy on `sink`: compressed for `level` 1 to 9, uncompressed for
  // 0. Raises TESSIL_COMPRESS (15001) for a level above 9.
  TCompressedCopyWriter(TByteSink& sink, uint8_t level);
  TCompressedCopyWriter(const TCompressedCopyWriter&) = delete;
  TCompressedCopyWriter& operator=(const TCompressedCopyWriter&) = delete;

  // Appends `data`: as it is, or compressed as one chunk per kCopyChunkSize
  // bytes. Raises TESSIL_COMPRESS (15001) when compression fails or yields a
  // chunk above kMaxStoredChunkSize; the sink's error when writing fails.
  void Write(std::span<const uint8_t> data);

 private:
  void WriteChunk(std::span<const uint8_t> piece);

  TByteSink& sink_;
  const uint8_t level_;
};

}  // namespace tessil
