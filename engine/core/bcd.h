// BCD values as records store them, 34 bytes:
//   digit count (1; 0 means zero) | sign in bit 7 and decimal places in bits
//   0-5 (1) | up to 64 decimal digits, two per byte, high half first, most
//   significant digit first (32).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessil {

inline constexpr size_t kBcdSize = 34;
inline constexpr size_t kMaxBcdDigits = 64;
using TBcdBytes = std::array<uint8_t, kBcdSize>;

// The value of decimal text such as "-123.45"; nullopt for other text or more
// than 64 digits.
std::optional<TBcdBytes> BcdFromText(std::string_view text);
// The value as decimal text ("-123.45", "0"). Damaged bytes give digits
// clamped to 0-9 and counts clamped to their ranges, never a fault.
std::string BcdToText(const uint8_t* bcd);

}  // namespace tessil
