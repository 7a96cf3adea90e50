// String and character comparison and case mapping under a locale: the rules
// by which every index, range, filter and expression orders and cases text.
//
// Locale 0 ("ANSI Standard") works on bytes. Any other locale collates with
// ICU: accents (non-spacing marks) never count, case counts unless the call
// ignores it, punctuation counts. Text is UTF-8; counts of characters are
// counts of code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessil {

// Compares two texts under `locale`: -1, 0 or 1. A text ends at its first
// NUL byte or at the end of its view; a `length` above 0 limits both to that
// many characters. Locale 0 compares unsigned bytes, a proper prefix first,
// with ASCII letters upper-cased when `case_insensitive`. Raises
// TESSIL_CANNOTLOADLDDRV for a locale that is not in the engine's list.
int CompareStrings(uint32_t locale, std::string_view first, std::string_view second,
                   bool case_insensitive = false, size_t length = 0);

// Compares two characters (code points) under `locale`, case-sensitive:
// -1, 0 or 1. Locale 0 compares their values. Raises as CompareStrings.
int CompareChars(uint32_t locale, char32_t first, char32_t second);

// Map `text` to upper or lower case: ICU's linguistic case mapping for a
// locale (the text may change length, "ß" becoming "SS"), ASCII letters only
// for locale 0. Raise as CompareStrings.
void UpperCaseText(uint32_t locale, std::string& text);
void LowerCaseText(uint32_t locale, std::string& text);

}  // namespace tessil
