// Little-endian integers in byte buffers: the order of values in records, in
// expression nodes and in serialized trees, whatever the host's order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessil {

inline void StoreLittleEndian(uint8_t* out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i)
    out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t LoadLittleEndian(const uint8_t* in, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace tessil
