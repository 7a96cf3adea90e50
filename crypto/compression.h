// The engine's compression of whole buffers: zlib streams (RFC 1950 format,
// 15-bit window, memory level 8, default strategy), or the engine's
// compression hooks when they are set (TDataEngine::callbacks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "consts/error_codes.h"

namespace tessil {

inline constexpr uint8_t kMinCompressionLevel = 1;
inline constexpr uint8_t kMaxCompressionLevel = 9;
inline constexpr size_t kNoLengthLimit = std::numeric_limits<size_t>::max();

// Compresses `input` into one stream at `level` (1 to 9). An empty input
// gives a valid stream of no bytes. Raises TESSIL_COMPRESS (15001) on any
// failure, a level zlib refuses included.
std::vector<uint8_t> CompressBuffer(std::span<const uint8_t> input, uint8_t level);

// Decompresses one stream into one buffer of exactly its decompressed size,
// measured before anything is kept, and never beyond `max_length`. Raises
// `too_long_code` for output beyond `max_length`, TESSIL_UNCOMPRESS (15002)
// for empty, damaged or truncated input and on any other failure.
std::vector<uint8_t> DecompressBuffer(std::span<const uint8_t> input,
                                      size_t max_length = kNoLengthLimit,
                                      uint16_t too_long_code = TESSIL_UNCOMPRESS);

// The size of a value and its first bytes.
struct TValueStart {
  size_t size = 0;
  std::vector<uint8_t> first_bytes;
};
// The size of what `input` decompresses to and its first `length` bytes,
// without holding the rest. Raises 15002 as DecompressBuffer does.
TValueStart DecompressStart(std::span<const uint8_t> input, size_t length);

}  // namespace tessil
