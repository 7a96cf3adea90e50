// Little-endian integers and doubles in byte buffers: the byte order of every
// file layout and message of the engine. The engine runs on little-endian
// hosts only (checked below), so a load or store is one move.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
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

// A little-endian unsigned integer of `width` bytes (at most 8), for values
// whose width is only known at run time.
inline void StoreLEBytes(uint8_t* out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i)
    out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t LoadLEBytes(const uint8_t* in, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

// `bytes` as upper-case hexadecimal, two digits a byte, for display.
inline std::string HexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * bytes.size());
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace tessil
