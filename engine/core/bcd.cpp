/*
 * Parses, prints and orders the 34-byte BCD values that records store. Byte 0 gives the digit
 * count, and byte 1 gives the sign and the decimal places. PartsOf turns stored bytes into a sign
 * plus whole-part and fraction digit strings with the zeros that do not count removed. CompareBcd
 * orders those parts by sign and then by magnitude. BcdFromText packs text into this layout and
 * BcdToText unpacks it. Damaged bytes are clamped on reading: a digit nibble above 9 reads as 9,
 * and a count above 64 reads as 64.
 */
#include "engine/core/bcd.h"

#include <algorithm>

namespace tessil {
namespace {

constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kPlacesMask = 0x3F;
constexpr size_t kDigitsAt = 2;

uint8_t DigitAt(const uint8_t* bcd, size_t index) {
  const uint8_t byte = bcd[kDigitsAt + index / 2];
  const uint8_t digit = index % 2 == 0 ? byte >> 4 : byte & 0x0F;
  // Clamping means a damaged nibble such as 0xC reads as 9.
  return std::min<uint8_t>(digit, 9);
}

// The stored digits as text, most significant first.
std::string DigitsOf(const uint8_t* bcd) {
  // Capping the count at 64 keeps the reads within the 32 digit bytes.
  const size_t count = std::min<size_t>(bcd[0], kMaxBcdDigits);
  std::string digits;
  for (size_t i = 0; i < count; ++i)
    digits += static_cast<char>('0' + DigitAt(bcd, i));
  return digits;
}

// A value's digits on either side of its point, without the zeros that do
// not count: the leading ones of the whole part, the trailing ones of the
// fraction.
struct TDecimalParts {
  bool negative = false;
  std::string whole;
  std::string fraction;
};

TDecimalParts PartsOf(const uint8_t* bcd) {
  const size_t places = bcd[1] & kPlacesMask;
  std::string digits = DigitsOf(bcd);
  // Digits "5" with 3 places become "005": the whole part is empty and the fraction is "005",
  // meaning 0.005.
  if (places > digits.size()) digits.insert(0, places - digits.size(), '0');
  TDecimalParts parts;
  parts.whole = digits.substr(0, digits.size() - places);
  parts.fraction = digits.substr(digits.size() - places);
  // For an all-zero whole part find_first_not_of gives npos, and the min with size erases all of
  // it.
  parts.whole.erase(0, std::min(parts.whole.find_first_not_of('0'), parts.whole.size()));
  // For an all-zero fraction find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
  // is erased.
  parts.fraction.erase(parts.fraction.find_last_not_of('0') + 1);
  const bool zero = parts.whole.empty() && parts.fraction.empty();
  // A value whose digits are all zero is never negative, so -0 and 0 compare equal.
  parts.negative = !zero && (bcd[1] & kSignBit) != 0;
  return parts;
}

// -1, 0 or 1 as the magnitude of `a` is below, equal to or above `b`'s.
int CompareMagnitudes(const TDecimalParts& a, const TDecimalParts& b) {
  // More digits before the point is larger; then digit by digit, where a
  // fraction that ends first has zeros.
  int order = a.whole.size() == b.whole.size() ? a.whole.compare(b.whole)
                                               : (a.whole.size() < b.whole.size() ? -1 : 1);
  // Plain string order is right here because trailing zeros are gone: "5" is below "51", just as
  // 0.5 is below 0.51.
  if (order == 0) order = a.fraction.compare(b.fraction);
  return (order > 0) - (order < 0);
}

}  // namespace

int CompareBcd(const uint8_t* a, const uint8_t* b) {
  const TDecimalParts left = PartsOf(a);
  const TDecimalParts right = PartsOf(b);
  if (left.negative != right.negative) return left.negative ? -1 : 1;
  const int magnitude = CompareMagnitudes(left, right);
  // When both values are negative, the larger magnitude is the smaller value, so the sign of the
  // result is flipped.
  return left.negative ? -magnitude : magnitude;
}

std::optional<TBcdBytes> BcdFromText(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto all_digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // This rejects "", "-", "." and any non-digit character, but accepts "5." and ".5".
  if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction)) {
    return std::nullopt;
  }
  // Leading zeros of the whole part are dropped and do not count toward the 64 digits. Trailing
  // fraction zeros are kept: "007.50" gives digits "750" with 2 places.
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  const std::string digits = std::string(whole) + std::string(fraction);
  // The places must fit the 6-bit field, so at most 63 are allowed.
  if (digits.size() > kMaxBcdDigits || fraction.size() > kPlacesMask) return std::nullopt;
  TBcdBytes bcd{};
  // Any zero, "-0.00" included, is stored as all-zero bytes: count 0, no sign.
  if (digits.find_first_not_of('0') == std::string::npos) return bcd;  // zero
  bcd[0] = static_cast<uint8_t>(digits.size());
  bcd[1] = static_cast<uint8_t>(fraction.size()) | (negative ? kSignBit : 0);
  for (size_t i = 0; i < digits.size(); ++i) {
    const auto digit = static_cast<uint8_t>(digits[i] - '0');
    // An even index fills the high half of a byte: "750" gives 0x75 and then 0x00.
    bcd[kDigitsAt + i / 2] |= i % 2 == 0 ? digit << 4 : digit;
  }
  return bcd;
}

std::string BcdToText(const uint8_t* bcd) {
  std::string digits = DigitsOf(bcd);
  if (digits.empty()) return "0";
  const size_t places = bcd[1] & kPlacesMask;
  // Padding leaves at least one digit before the point: "5" with 3 places becomes "0005" and
  // prints as "0.005".
  if (places >= digits.size()) digits.insert(0, places - digits.size() + 1, '0');
  std::string text = digits.substr(0, digits.size() - places);
  if (places > 0) text += "." + digits.substr(digits.size() - places);
  return (bcd[1] & kSignBit) != 0 ? "-" + text : text;
}

}  // namespace tessil
