// Little-endian integers and doubles in byte buffers: the byte order of every
// file layout and message of the engine. The engine runs on little-endian
// hosts only (checked below), so a load or store is one move.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tessil {

static_assert(std::endian::native == std::endian::little,
              "file layouts are little-endian; a big-endian host needs byte swaps here");

template <typename T>
inline T LoadLE(const uint8_t* in) {
  static_assert(std::is_arithmetic_v<T>);
  T value;
  std::memcpy(&value, in, sizeof(T));
  return value;
}

template <typename T>
inline void StoreLE(uint8_t* out, T value) {
  static_assert(std::is_arithmetic_v<T>);
  std::memcpy(out, &value, sizeof(T));
}

}  // namespace tessil
