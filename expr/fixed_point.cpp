/*
 * Converts four-place fixed-point integers to and from BCD bytes, decimal text, reals and
 * integers. Digits read from BCD bytes or from text both go through TDigitAccumulator, which keeps
 * the whole part in 128 bits and four fraction digits, and rounds on the fifth. Narrow then checks
 * the 64-bit range. FixedToBcd goes the other way: it rounds first, writes decimal text and hands
 * that text to BcdFromText. Intermediate values are held in __int128 so that products and rounding
 * steps can exceed int64 before the range test.
 */
#include "expr/fixed_point.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tessil {
namespace {

// Byte 1 of a BCD value holds the sign in its top bit and the count of decimal places in its low
// six bits; digits start at byte 2.
constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kPlacesMask = 0x3F;
constexpr size_t kDigitsAt = 2;
// The largest magnitude a fixed-point value may have (that of INT64_MIN).
constexpr __int128 kMaxMagnitude = static_cast<__int128>(1) << 63;

// Index kFixedPlaces - places gives the unit of the last kept place: for 2 places it is 100.
constexpr std::array<int64_t, kFixedPlaces + 1> kPowersOfTen = {1, 10, 100, 1000, 10000};

std::optional<int64_t> Narrow(__int128 value) {
  if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min()) {
    return std::nullopt;
  }
  return static_cast<int64_t>(value);
}

// Gathers decimal digits into a fixed-point magnitude: every digit before the
// point, the first four after it, the fifth rounding half away from zero.
class TDigitAccumulator {
 public:
  void AddWhole(unsigned digit) {
    if (overflow_) return;
    magnitude_ = magnitude_ * 10 + digit;
    // Once the whole part passes this bound the value is out of int64 range anyway, and ignoring
    // further digits keeps magnitude_ * kFixedUnit within 128 bits.
    overflow_ = overflow_ || magnitude_ > kMaxMagnitude * kFixedUnit;
  }
  void AddFraction(unsigned digit) {
    if (fraction_digits_ < kFixedPlaces) {
      fraction_ = fraction_ * 10 + digit;
    } else if (fraction_digits_ == kFixedPlaces) {
      // Only the fifth fraction digit decides rounding and later digits are ignored: "1.23456"
      // gives 12346.
      round_up_ = digit >= 5;
    }
    ++fraction_digits_;
  }
  std::optional<int64_t> Result(bool negative) const {
    if (overflow_) return std::nullopt;
    const size_t kept = std::min<size_t>(fraction_digits_, kFixedPlaces);
    // Fewer than four fraction digits are scaled up: "2.5" gives 5 * 1000 plus 20000, that is
    // 25000. Rounding applies to the magnitude, so negative values round away from zero.
    __int128 value = magnitude_ * kFixedUnit + fraction_ * kPowersOfTen[kFixedPlaces - kept];
    if (round_up_) ++value;
    return Narrow(negative ? -value : value);
  }

 private:
  __int128 magnitude_ = 0;
  __int128 fraction_ = 0;
  size_t fraction_digits_ = 0;
  bool round_up_ = false;
  bool overflow_ = false;
};

unsigned DigitAt(const uint8_t* bcd, size_t index) {
  const uint8_t byte = bcd[kDigitsAt + index / 2];
  // Even indexes take the high nibble; a nibble above 9 counts as 9.
  return std::min(index % 2 == 0 ? byte >> 4 : byte & 0x0F, 9);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

unsigned PlacesOf(unsigned places) {
  return std::min(places, kFixedPlaces);
}

}  // namespace

std::optional<int64_t> BcdToFixed(const uint8_t* bcd) {
  const size_t count = std::min<size_t>(bcd[0], kMaxBcdDigits);
  const size_t places = bcd[1] & kPlacesMask;
  TDigitAccumulator digits;
  // With 2 digits "12" and 4 places, two zeros go first, giving 0.0012.
  for (size_t i = count; i < places; ++i)
    digits.AddFraction(0);  // the zeros between the point and the first digit
  for (size_t i = 0; i < count; ++i) {
    // The first count - places digits form the whole part; the rest are fraction.
    if (i + places < count) {
      digits.AddWhole(DigitAt(bcd, i));
    } else {
      digits.AddFraction(DigitAt(bcd, i));
    }
  }
  return digits.Result(count > 0 && (bcd[1] & kSignBit) != 0);
}

std::optional<TBcdBytes> FixedToBcd(int64_t fixed, uint8_t scale) {
  const unsigned places = PlacesOf(scale);
  const std::optional<int64_t> rounded = RoundFixed(fixed, places);
  if (!rounded) return std::nullopt;
  const int64_t unit = kPowersOfTen[kFixedPlaces - places];
  const bool negative = *rounded < 0;
  // Unsigned negation so that INT64_MIN has a magnitude.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(*rounded) : static_cast<uint64_t>(*rounded);
  // 12.345 (123450) at scale 2 rounds to 123500, and dividing by the unit 100 gives "1235",
  // written as "12.35".
  std::string digits = std::to_string(magnitude / static_cast<uint64_t>(unit));
  // Pads so at least one whole digit remains: 0.05 at scale 2 gives "5", then "005", then "0.05".
  if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
  std::string text = negative ? "-" : "";
  text += digits.substr(0, digits.size() - places);
  if (places > 0) text += "." + digits.substr(digits.size() - places);
  return BcdFromText(text);
}

std::optional<int64_t> RoundFixed(int64_t fixed, unsigned places) {
  const int64_t unit = kPowersOfTen[kFixedPlaces - PlacesOf(places)];
  // % truncates toward zero, so the remainder has fixed's sign. For -12350 at 2 places the
  // remainder is -50, and -100 <= -100 rounds to -12400. For -12345 the result is -12300.
  const int64_t remainder = fixed % unit;
  __int128 rounded = static_cast<__int128>(fixed) - remainder;
  if (remainder * 2 >= unit) rounded += unit;
  if (remainder * 2 <= -unit) rounded -= unit;
  return Narrow(rounded);
}

int64_t TruncateFixed(int64_t fixed, unsigned places) {
  // Drops the remainder, so the result moves toward zero.
  return fixed - fixed % kPowersOfTen[kFixedPlaces - PlacesOf(places)];
}

std::optional<int64_t> WholeToInteger(long double whole) {
  // Both bounds are exact in a long double; NaN fails the test too.
  if (!(whole >= -0x1p63L && whole < 0x1p63L)) return std::nullopt;
  return static_cast<int64_t>(whole);
}

std::optional<int64_t> FixedFromReal(long double value) {
  // NaN, infinities and out-of-range products are all rejected by WholeToInteger.
  return WholeToInteger(std::round(value * kFixedUnit));
}

std::optional<int64_t> FixedFromInteger(int64_t value) {
  return Narrow(static_cast<__int128>(value) * kFixedUnit);
}

std::string FixedToText(int64_t fixed) {
  const bool negative = fixed < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(fixed) : static_cast<uint64_t>(fixed);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / kFixedUnit);
  std::string fraction = std::to_string(magnitude % kFixedUnit);
  // The fraction is padded to four digits and trailing zeros are stripped: 125000 gives "12" and
  // "5000", then "12.5". For 30000 every zero goes (npos + 1 is 0), giving "3".
  fraction.insert(0, kFixedPlaces - fraction.size(), '0');
  fraction.erase(fraction.find_last_not_of('0') + 1);
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

std::optional<int64_t> FixedFromText(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  TDigitAccumulator digits;
  size_t i = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i)
    digits.AddWhole(static_cast<unsigned>(text[i] - '0'));
  size_t digit_count = i;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digit_count)
      digits.AddFraction(static_cast<unsigned>(text[i] - '0'));
  }
  // Fails when there is no digit at all ("", "-", ".") or anything follows the number; "5." is
  // accepted.
  if (digit_count == 0 || i != text.size()) return std::nullopt;
  return digits.Result(negative);
}

}  // namespace tessil
