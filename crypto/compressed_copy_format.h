// The compressed copy of a file, written for table copies and backups:
//   marker (16: MD5 of "TESSIL_COMP") | level (1) |
//   chunks: length L (4, little-endian, > 0) | L bytes, one zlib stream of at
//   most 65,528 bytes of the file.
// An uncompressed copy is the file's bytes as they are, with no marker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto/md5.h"

namespace tessil {

inline constexpr size_t kCopyChunkSize = 65528;
inline constexpr size_t kCopyMarkerSize = sizeof(TMD5Digest);
inline constexpr size_t kCopyChunkLengthSize = 4;
// The largest stored chunk a reader accepts and a writer produces: far above
// what zlib makes of kCopyChunkSize bytes, so a larger length means damage.
inline constexpr size_t kMaxStoredChunkSize = 2 * kCopyChunkSize;

inline constexpr std::string_view kCopyMarkerText = "TESSIL_COMP";

// The MD5 digest of kCopyMarkerText that opens a compressed copy.
inline const TMD5Digest& CompressedCopyMarker() {
  static const TMD5Digest marker = MD5(kCopyMarkerText);
  return marker;
}

using TChunkLength = std::array<uint8_t, kCopyChunkLengthSize>;

inline TChunkLength EncodeChunkLength(uint32_t length) {
  return {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
}

// Signed: a length below 1 ends the chunks.
inline int32_t DecodeChunkLength(const TChunkLength& bytes) {
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                              uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

}  // namespace tessil
