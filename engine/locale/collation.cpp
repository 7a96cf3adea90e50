#include "engine/locale/collation.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/utf8.h"
#include "engine/locale/locale_list.h"

namespace tessil {
namespace {

using TUtf8CaseMapping = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t,
                                     UErrorCode*);

// The engine object and its list live as long as the process.
const TLocaleList& Locales() {
  static const TLocaleList& locales = TDataEngine::Instance().Locales();
  return locales;
}

// The part of `text` that a comparison sees: up to the first NUL, then at
// most `length` characters when `length` is not 0.
std::string_view ComparedText(std::string_view text, size_t length) {
  if (text.empty()) return text;
  if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
    text = text.substr(0, static_cast<const char*>(nul) - text.data());
  }
  if (length == 0) return text;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsUtf8Continuation(static_cast<unsigned char>(text[i]))) continue;
    if (characters == length) return text.substr(0, i);
    ++characters;
  }
  return text;
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char Unchanged(char c) {
  return c;
}

// Unsigned bytes after `Fold`, up to the first NUL or the end of each text,
// a proper prefix first. A NUL is the lowest byte, so meeting one in a single
// text decides exactly as the end of that text would. Folding ASCII letters
// on the fly orders as upper-cased copies would, without making them.
template <char (*Fold)(char)>
int CompareBytes(std::string_view first, std::string_view second) {
  const size_t common = std::min(first.size(), second.size());
  for (size_t i = 0; i < common; ++i) {
    const auto a = static_cast<unsigned char>(Fold(first[i]));
    const auto b = static_cast<unsigned char>(Fold(second[i]));
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
  const std::string_view longer = first.size() > common ? first : second;
  if (longer.size() == common || longer[common] == '\0') return 0;
  return first.size() > common ? 1 : -1;
}

int Collate(const UCollator& collator, std::string_view first, std::string_view second) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      ucol_strcollUTF8(&collator, first.data(), IcuLength(first.size()), second.data(),
                       IcuLength(second.size()), &status);
  assert(U_SUCCESS(status) && "Invariant: valid collator and text pointers");
  return static_cast<int>(result);
}

// One character in UTF-8; a value that is no character becomes U+FFFD.
struct TEncodedChar {
  explicit TEncodedChar(char32_t character) {
    UBool error = false;
    U8_APPEND(bytes, length, U8_MAX_LENGTH, static_cast<UChar32>(character), error);
    if (error) {
      length = 0;
      U8_APPEND_UNSAFE(bytes, length, kReplacementCharacter);
    }
  }
  std::string_view View() const { return {bytes, static_cast<size_t>(length)}; }

  char bytes[U8_MAX_LENGTH] = {};
  int32_t length = 0;
};

void MapCase(uint32_t locale, std::string& text, TUtf8CaseMapping mapping, char (*ascii)(char)) {
  if (locale == kAnsiLocale) {
    std::transform(text.begin(), text.end(), text.begin(), ascii);
    return;
  }
  const UCaseMap& case_map = Locales().Get(locale).CaseMap();
  std::string mapped(text.size(), '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = mapping(&case_map, mapped.data(), IcuLength(mapped.size()), text.data(),
                           IcuLength(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    mapped.assign(length, '\0');
    status = U_ZERO_ERROR;
    length =
        mapping(&case_map, mapped.data(), length, text.data(), IcuLength(text.size()), &status);
  }
  // With the capacity it asked for, ICU fails only when memory runs out.
  if (U_FAILURE(status)) TDataEngine::Instance().RaiseError(TESSIL_OSENOMEM);
  mapped.resize(length);
  text.swap(mapped);
}

}  // namespace

int CompareStrings(uint32_t locale, std::string_view first, std::string_view second,
                   bool case_insensitive, size_t length) {
  if (locale == kAnsiLocale) {
    if (length > 0) {
      first = ComparedText(first, length);
      second = ComparedText(second, length);
    }
    return case_insensitive ? CompareBytes<AsciiUpper>(first, second)
                            : CompareBytes<Unchanged>(first, second);
  }
  first = ComparedText(first, length);
  second = ComparedText(second, length);
  return Collate(Locales().Get(locale).Collator(case_insensitive), first, second);
}

int CompareChars(uint32_t locale, char32_t first, char32_t second) {
  if (locale == kAnsiLocale) return (first > second) - (first < second);
  const TEncodedChar a(first);
  const TEncodedChar b(second);
  return Collate(Locales().Get(locale).Collator(false), a.View(), b.View());
}

void UpperCaseText(uint32_t locale, std::string& text) {
  MapCase(locale, text, ucasemap_utf8ToUpper, AsciiUpper);
}

void LowerCaseText(uint32_t locale, std::string& text) {
  MapCase(locale, text, ucasemap_utf8ToLower, AsciiLower);
}

}  // namespace tessil
