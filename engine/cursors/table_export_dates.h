// TDateTimePattern: the date or time format of a text import or export.
//
// A date pattern is made of yyyy (four-digit year), yy (two digits: 00-49
// read as 20xx, 50-99 as 19xx), mm or m (month), dd or d (day); a time
// pattern of hh or h (hour), nn, n, mm or m (minutes), ss or s (seconds),
// zzz (milliseconds) and ampm (AM or PM, which makes the hour 1 to 12).
// Doubled letters write two digits, single ones as few as needed; reading
// takes one digit up to the width of the part (four for years, three for
// milliseconds). Every other character stands for itself. An empty pattern
// means the canonical form (yyyy-mm-dd; hh:mm, with :ss and .zzz when not
// zero).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessil {

class TDateTimePattern {
 public:
  enum class TKind : uint8_t { kDate, kTime };

  TDateTimePattern(TKind kind, std::string_view pattern);

  // Day numbers for dates, milliseconds since midnight for times; requires
  // a valid value.
  std::string Format(int64_t value) const;
  // Reads a value from the start of `text`, setting `consumed` to the bytes
  // it took; none when the text does not follow the pattern or names no
  // valid date or time.
  std::optional<int64_t> ParsePrefix(std::string_view text, size_t& consumed) const;
  // The whole of `text` as one value.
  std::optional<int64_t> Parse(std::string_view text) const;

 private:
  enum class TPart : uint8_t {
    kLiteral,
    kYear,
    kShortYear,
    kMonth,
    kDay,
    kHour,
    kMinute,
    kSecond,
    kMilliseconds,
    kAmPm
  };
  struct TElement {
    TPart part = TPart::kLiteral;
    int width = 1;        // the digits written at least
    std::string literal;  // for kLiteral
  };
  struct TFields {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, milliseconds = 0;
    std::optional<bool> pm;
  };

  void Compile(std::string_view pattern);
  // The member of `fields` that numeric part `part` stands for.
  static int* Slot(TPart part, TFields& fields);
  // The text of the first `count` elements.
  std::string FormatFields(TFields fields, size_t count) const;
  std::optional<int64_t> ValueOf(const TFields& fields) const;
  bool ParseElement(const TElement& element, std::string_view text, size_t& at,
                    TFields& fields) const;
  bool TwelveHour() const;

  TKind kind_;
  // An empty pattern: the canonical form, written by the elements of its
  // pattern and read by the expression layer's rules.
  bool canonical_;
  std::vector<TElement> elements_;
};

}  // namespace tessil
