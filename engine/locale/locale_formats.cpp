/*
 * Turns an ICU locale's conventions into a TFormatSettings, starting from
 * DefaultLocaleFormatSettings and replacing only the values ICU returns non-empty. A currency
 * UNumberFormat supplies symbols, fraction digits and a pattern; its subpatterns are reduced to
 * shape strings and matched against the code tables. Short-date, full-date and short-time
 * UDateFormats supply patterns, which are split into field and literal runs and rewritten in the
 * engine's letters. The short-date format also supplies month, day and AM/PM names.
 */
#include "engine/locale/locale_formats.h"

#include <unicode/uchar.h>
#include <unicode/udat.h>
#include <unicode/unum.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/locale/icu_support.h"

namespace tessil {
namespace {

// UDateFormat and UNumberFormat are both void*, so one closer cannot serve
// both by overloading.
struct TDateFormatCloser {
  void operator()(UDateFormat* format) const { udat_close(format); }
};
struct TNumberFormatCloser {
  void operator()(UNumberFormat* format) const { unum_close(format); }
};
using TDateFormatHandle = std::unique_ptr<UDateFormat, TDateFormatCloser>;
using TNumberFormatHandle = std::unique_ptr<UNumberFormat, TNumberFormatCloser>;

constexpr char16_t kCurrencySign = u'\u00A4';
constexpr char16_t kQuote = u'\'';
constexpr int32_t kFirstWeekday = 1;  // ICU numbers Sunday 1 and leaves index 0 empty
constexpr size_t kFullNameCount = 4;  // "MMMM", "EEEE": the full name of a field

// The currency layouts in the order of their codes: S the symbol, N the
// number, _ a space.
constexpr std::array<std::string_view, 4> kCurrencyShapes = {"SN", "NS", "S_N", "N_S"};
// AssignShapeCode uses a shape's position in these tables as its code, so both tables must keep
// the order of the codes listed in format_settings.h.
constexpr std::array<std::string_view, 16> kNegativeCurrencyShapes = {
    "(SN)", "-SN",  "S-N",  "SN-",  "(NS)", "-NS",  "N-S",   "NS-",
    "-N_S", "-S_N", "N_S-", "S_N-", "S_-N", "N-_S", "(S_N)", "(N_S)"};

// An empty value means ICU supplied nothing, since ReadIcuText returns empty on failure, so the
// preset value is kept.
void AssignKnown(std::string& target, std::string value) {
  if (!value.empty()) target = std::move(value);
}

// --- ICU date patterns ---------------------------------------------------------

// One run of a date pattern: a field (letter repeated `count` times) or a
// literal text (letter 0).
struct TPatternPart {
  char16_t letter = 0;
  size_t count = 0;
  std::u16string literal;
};

bool IsPatternLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Appends the quoted text that starts at `quote` ('' stands for one quote)
// and returns the position after it.
size_t ReadQuoted(std::u16string_view pattern, size_t quote, std::u16string& literal) {
  // Two quotes right after the opening one are an escaped quote, not an empty quoted text: "''"
  // appends one quote and returns quote + 2.
  size_t i = quote + 1;
  if (i < pattern.size() && pattern[i] == kQuote) {
    literal += kQuote;
    return i + 1;
  }
  // Inside the quotes, '' also stands for one quote and a single quote closes the text. An
  // unterminated quote consumes the rest of the pattern.
  for (; i < pattern.size(); ++i) {
    if (pattern[i] != kQuote) {
      literal += pattern[i];
    } else if (i + 1 < pattern.size() && pattern[i + 1] == kQuote) {
      literal += kQuote;
      ++i;
    } else {
      return i + 1;
    }
  }
  return i;
}

std::vector<TPatternPart> SplitPattern(std::u16string_view pattern) {
  std::vector<TPatternPart> parts;
  // Neighbouring literal characters and quoted texts merge into one literal part, which only opens
  // after a field. Example: "d.M.y" gives d(1), ".", M(1), ".", y(1).
  for (size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    if (IsPatternLetter(c)) {
      size_t end = i;
      while (end < pattern.size() && pattern[end] == c)
        ++end;
      parts.push_back({c, end - i, {}});
      i = end;
      continue;
    }
    if (parts.empty() || parts.back().letter != 0) parts.emplace_back();
    if (c == kQuote) {
      i = ReadQuoted(pattern, i, parts.back().literal);
    } else {
      parts.back().literal += c;
      ++i;
    }
  }
  return parts;
}

// The literal as UTF-8 without its invisible format characters (the
// direction marks of right-to-left locales).
std::string VisibleText(std::u16string_view literal) {
  std::u16string visible;
  for (char16_t c : literal) {
    if (u_charType(c) != U_FORMAT_CHAR) visible += c;
  }
  return ToUtf8(visible);
}

std::string EngineDateField(const TPatternPart& part) {
  switch (part.letter) {
    case u'y':
    case u'Y':
    case u'u':
      // Every year field, of any length, becomes "yyyy", so a short pattern's "yy" turns into a
      // four-digit year.
      return "yyyy";
    case u'M':
    case u'L':
      // Counts above kFullNameCount are capped, so ICU's five-letter narrow form "MMMMM" becomes
      // "MMMM"; counts 1 to 3 pass unchanged.
      return std::string(std::min(part.count, kFullNameCount), 'M');
    case u'd':
      return std::string(std::min<size_t>(part.count, 2), 'd');
    case u'E':
    case u'c':
    case u'e':
      // Weekday runs of 1 to 3 letters give "ddd"; runs of 4 or more give "dddd".
      return part.count >= kFullNameCount ? "dddd" : "ddd";
    default:
      return {};  // eras, quarters and the like have no engine letter
  }
}

// A literal that holds letters is quoted so that they are not read as fields.
std::string EngineLiteral(std::u16string_view literal) {
  std::string text = VisibleText(literal);
  // The UTF-8 bytes are tested one at a time. Bytes of non-ASCII characters are 0x80 or above and
  // never match, so only ASCII letters cause quoting. Example: " de " becomes "' de '".
  const bool has_letters = std::any_of(text.begin(), text.end(), [](char c) {
    return IsPatternLetter(static_cast<char16_t>(static_cast<unsigned char>(c)));
  });
  return has_letters ? "'" + text + "'" : text;
}

std::string EngineDateFormat(const std::vector<TPatternPart>& parts) {
  std::string format;
  for (const TPatternPart& part : parts) {
    format += part.letter ? EngineDateField(part) : EngineLiteral(part.literal);
  }
  // Trims surrounding spaces, such as those left where an unmapped field like an era turns into
  // nothing. A format of only spaces yields empty, so AssignKnown keeps the preset.
  const size_t first = format.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return format.substr(first, format.find_last_not_of(' ') - first + 1);
}

// The literal between the field at `field` and the next field.
std::string SeparatorAfter(const std::vector<TPatternPart>& parts, size_t field) {
  // Needs a literal right after the field and another part after that literal, so a literal that
  // ends the pattern is no separator. Example: with parts M, "/", d, field 0 gives "/" and field 2
  // gives empty.
  if (field + 2 >= parts.size() || parts[field + 1].letter != 0) return {};
  return VisibleText(parts[field + 1].literal);
}

// --- reading from ICU ------------------------------------------------------------

TDateFormatHandle OpenDateFormat(const char* locale, UDateFormatStyle time_style,
                                 UDateFormatStyle date_style) {
  UErrorCode status = U_ZERO_ERROR;
  TDateFormatHandle format(
      udat_open(time_style, date_style, locale, u"UTC", -1, nullptr, 0, &status));
  if (U_FAILURE(status)) format.reset();
  return format;
}

std::vector<TPatternPart> PatternParts(const TDateFormatHandle& format) {
  if (!format) return {};
  // false asks for the pattern in ICU's own letters, not localized ones, because SplitPattern and
  // EngineDateField read those letters.
  return SplitPattern(ReadIcuText([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return udat_toPattern(format.get(), false, buffer, capacity, status);
  }));
}

std::string DateSymbol(const TDateFormatHandle& format, UDateFormatSymbolType type, int32_t index) {
  return ReadIcuUtf8([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return udat_getSymbols(format.get(), type, index, buffer, capacity, status);
  });
}

void ReadShortDate(const std::vector<TPatternPart>& parts, TFormatSettings& settings) {
  AssignKnown(settings.short_date_format, EngineDateFormat(parts));
  // The separator is the literal after the first field: "dd.MM.yy" gives "." and "y/M/d" gives
  // "/".
  const auto first_field =
      std::find_if(parts.begin(), parts.end(), [](const TPatternPart& p) { return p.letter; });
  if (first_field == parts.end()) return;
  AssignKnown(settings.date_separator, SeparatorAfter(parts, first_field - parts.begin()));
}

// The engine writes time formats as an hour part, ":mm" or ":mm:ss", and the
// " AMPM" suffix for a 12-hour clock; ICU tells which hour form applies.
void ReadTimeFormats(const std::vector<TPatternPart>& parts, TFormatSettings& settings) {
  const auto hour = std::find_if(parts.begin(), parts.end(), [](const TPatternPart& p) {
    return p.letter == u'H' || p.letter == u'h' || p.letter == u'K' || p.letter == u'k';
  });
  // A pattern without an hour field, or with no parts after a failed open, leaves the preset time
  // formats.
  if (hour == parts.end()) return;
  // One hour letter gives "h" and two or more give "hh", for either clock. h and K are the 12-hour
  // letters. Example: "HH:mm" gives "hh:mm" and "hh:mm:ss"; "h:mm a" gives "h:mm AMPM" and
  // "h:mm:ss AMPM".
  const std::string hour_part = hour->count >= 2 ? "hh" : "h";
  const bool twelve_hours = hour->letter == u'h' || hour->letter == u'K';
  const std::string suffix = twelve_hours ? " AMPM" : "";
  settings.short_time_format = hour_part + ":mm" + suffix;
  settings.long_time_format = hour_part + ":mm:ss" + suffix;
  AssignKnown(settings.time_separator, SeparatorAfter(parts, hour - parts.begin()));
}

void ReadNames(const TDateFormatHandle& format, TFormatSettings& settings) {
  for (size_t month = 0; month < kMonthCount; ++month) {
    const auto index = static_cast<int32_t>(month);
    AssignKnown(settings.short_month_names[month], DateSymbol(format, UDAT_SHORT_MONTHS, index));
    AssignKnown(settings.long_month_names[month], DateSymbol(format, UDAT_MONTHS, index));
  }
  for (size_t day = 0; day < kDayCount; ++day) {
    // Day 0 (Sunday) reads ICU index 1, and day 6 reads index 7.
    const auto index = static_cast<int32_t>(day) + kFirstWeekday;
    AssignKnown(settings.short_day_names[day], DateSymbol(format, UDAT_SHORT_WEEKDAYS, index));
    AssignKnown(settings.long_day_names[day], DateSymbol(format, UDAT_WEEKDAYS, index));
  }
  AssignKnown(settings.time_am_string, DateSymbol(format, UDAT_AM_PMS, 0));
  AssignKnown(settings.time_pm_string, DateSymbol(format, UDAT_AM_PMS, 1));
}

void ReadDateConventions(const char* locale, TFormatSettings& settings) {
  const TDateFormatHandle short_date = OpenDateFormat(locale, UDAT_NONE, UDAT_SHORT);
  // Without a short-date format nothing date-related is read, names included, because the names
  // come from this format. The other two formats may fail on their own; PatternParts then yields
  // no parts, and their values stay at the preset.
  if (!short_date) return;
  ReadShortDate(PatternParts(short_date), settings);
  const TDateFormatHandle full_date = OpenDateFormat(locale, UDAT_NONE, UDAT_FULL);
  AssignKnown(settings.long_date_format, EngineDateFormat(PatternParts(full_date)));
  const TDateFormatHandle short_time = OpenDateFormat(locale, UDAT_SHORT, UDAT_NONE);
  ReadTimeFormats(PatternParts(short_time), settings);
  ReadNames(short_date, settings);
}

// --- currency ---------------------------------------------------------------------

// The layout of one number subpattern in the letters of kCurrencyShapes.
std::string CurrencyShape(std::u16string_view subpattern) {
  std::string shape;
  auto add = [&shape](char token) {
    // Repeated tokens merge, so the digits, group marks and decimal marks of "#,##0.00" give one
    // N, but a minus is never merged. Characters outside these classes, such as quotes or letters,
    // are dropped.
    if (shape.empty() || shape.back() != token || token == '-') shape += token;
  };
  for (char16_t c : subpattern) {
    if (c == kCurrencySign) {
      add('S');
    } else if ((c >= u'0' && c <= u'9') || c == u'#' || c == u',' || c == u'.' || c == u'@') {
      add('N');
    } else if (c == u'-' || c == u'(' || c == u')') {
      add(static_cast<char>(c));
    } else if (u_isWhitespace(c) || c == u'\u00A0' || c == u'\u202F') {
      add('_');
    }
  }
  return shape;
}

template <size_t N>
void AssignShapeCode(const std::array<std::string_view, N>& shapes, const std::string& shape,
                     uint8_t& code) {
  const auto found = std::find(shapes.begin(), shapes.end(), shape);
  // An unknown shape leaves the code as it was, which is 0 from the preset.
  if (found != shapes.end()) code = static_cast<uint8_t>(found - shapes.begin());
}

// Without its own negative subpattern a number pattern puts a minus sign in
// front of the positive one.
void ReadCurrencyLayout(std::u16string_view pattern, TFormatSettings& settings) {
  // With no ';', split is npos and substr keeps the whole pattern. Example: "¤#,##0.00" gives "SN"
  // and "-SN", codes 0 and 1; "#,##0.00 ¤" with a no-break space gives "N_S" and "-N_S", codes 3
  // and 8.
  const size_t split = pattern.find(u';');
  const std::u16string_view positive = pattern.substr(0, split);
  const std::string positive_shape = CurrencyShape(positive);
  const std::string negative_shape = split == std::u16string_view::npos
                                         ? "-" + positive_shape
                                         : CurrencyShape(pattern.substr(split + 1));
  AssignShapeCode(kCurrencyShapes, positive_shape, settings.currency_format);
  AssignShapeCode(kNegativeCurrencyShapes, negative_shape, settings.negative_currency_format);
}

std::string NumberSymbol(const TNumberFormatHandle& format, UNumberFormatSymbol symbol) {
  return ReadIcuUtf8([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return unum_getSymbol(format.get(), symbol, buffer, capacity, status);
  });
}

void ReadNumberConventions(const char* locale, TFormatSettings& settings) {
  UErrorCode status = U_ZERO_ERROR;
  const TNumberFormatHandle format(unum_open(UNUM_CURRENCY, nullptr, 0, locale, nullptr, &status));
  if (U_FAILURE(status)) return;
  AssignKnown(settings.currency_string, NumberSymbol(format, UNUM_CURRENCY_SYMBOL));
  AssignKnown(settings.thousand_separator, NumberSymbol(format, UNUM_GROUPING_SEPARATOR_SYMBOL));
  AssignKnown(settings.decimal_separator, NumberSymbol(format, UNUM_DECIMAL_SEPARATOR_SYMBOL));
  // Only values from 0 to 255 fit currency_decimals; any other value leaves the preset's 2.
  const int32_t decimals = unum_getAttribute(format.get(), UNUM_FRACTION_DIGITS);
  if (decimals >= 0 && decimals <= UINT8_MAX)
    settings.currency_decimals = static_cast<uint8_t>(decimals);
  const std::u16string pattern =
      ReadIcuText([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
        return unum_toPattern(format.get(), false, buffer, capacity, status);
      });
  ReadCurrencyLayout(pattern, settings);
}

}  // namespace

TFormatSettings ReadLocaleFormats(const std::string& icu_locale) {
  // Number and date reading write separate fields, so their order does not matter. Each one keeps
  // the preset values it cannot read.
  TFormatSettings settings = DefaultLocaleFormatSettings();
  ReadNumberConventions(icu_locale.c_str(), settings);
  ReadDateConventions(icu_locale.c_str(), settings);
  return settings;
}

}  // namespace tessil
