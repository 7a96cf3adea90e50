// Fixed-point values with four decimal places (the value times 10,000 in a
// signed 64-bit integer): the form through which every BCD value of an
// expression is computed, compared and converted. Its range is about
// +-922,337,203,685,477.5807; a BCD value outside it cannot take part in
// arithmetic (the callers give NULL).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/bcd.h"

namespace tessil {

inline constexpr int64_t kFixedUnit = 10'000;
inline constexpr unsigned kFixedPlaces = 4;

// The value of 34 BCD bytes rounded half away from zero to four places; none
// when it lies outside the fixed-point range. Damaged digits count as 9.
std::optional<int64_t> BcdToFixed(const uint8_t* bcd);
// The BCD bytes of `fixed` rounded half away from zero to `scale` places
// (above 4 counts as 4); none when the rounding leaves the range.
std::optional<TBcdBytes> FixedToBcd(int64_t fixed, uint8_t scale);

// `fixed` rounded half away from zero, or truncated toward zero, to `places`
// decimals (above 4 counts as 4); none when rounding leaves the range.
std::optional<int64_t> RoundFixed(int64_t fixed, unsigned places);
int64_t TruncateFixed(int64_t fixed, unsigned places);

// A whole real (already rounded or truncated) as a 64-bit integer; none when
// it is not finite or does not fit.
std::optional<int64_t> WholeToInteger(long double whole);

// `value` times 10,000 rounded half away from zero; none when it is not
// finite or outside the range.
std::optional<int64_t> FixedFromReal(long double value);
// An integer times 10,000; none outside the range.
std::optional<int64_t> FixedFromInteger(int64_t value);

// Decimal text with "." and no trailing zeros after it ("-12.5", "3").
std::string FixedToText(int64_t fixed);
// The value of decimal text ("-12.345", "+7", ".5"), rounded to four places;
// none for any other text or a value outside the range.
std::optional<int64_t> FixedFromText(std::string_view text);

}  // namespace tessil
