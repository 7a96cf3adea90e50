// Small helpers of the crypto tests: hexadecimal text to bytes and back, test
// data, and the code of the engine error a piece of work raises.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine_error.h"

namespace tessil::test {

inline std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

template <typename Bytes>
std::string ToHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

// `length` bytes of a repeating, position-dependent pattern.
inline std::vector<uint8_t> PatternBytes(size_t length, uint8_t seed = 1) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

// The code of the engine error `work` raises; 0 when it raises none.
inline uint16_t ErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const ETESSILEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

}  // namespace tessil::test
