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
// -1, 0 or 1 as the value `a` is below, equal to or above `b`, digit by digit
// (no rounding: 2.50000000000000001 is above 2.5). Zeros that do not count
// ("0012.50") and the sign of zero make no difference.
int CompareBcd(const uint8_t* a, const uint8_t* b);

}  // namespace tessil
