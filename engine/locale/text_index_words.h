// Splitting text into the words of a text index, and the engine's default
// text-index parameters (stop words, space characters, include characters).
//
// Character sets cover the codes 0..255; in UTF-8 text a character above
// U+00FF, which no set can name, is classified by its Unicode properties:
// white space and dashes end a word, letters, digits and marks belong to
// it, anything else is dropped.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/locale/locale_string_list.h"

namespace tessil {

inline constexpr size_t kCharSetSize = 256;
using TCharSet = std::bitset<kCharSetSize>;

// Characters kept of one word; further ones are dropped.
inline constexpr size_t kMaxTextIndexWordLength = 61;
// Highest count of a word in counting mode.
inline constexpr uint32_t kMaxTextIndexWordCount = 65535;

// The 22 default stop words ("A", "AN", "AND" ... "WILL"), sorted under
// `locale` without duplicates.
TLocaleStringList DefaultStopWords(uint32_t locale);
// Codes 1..32 and * + , - . / : ; < = > \ and the backquote.
TCharSet DefaultSpaceChars();
// A..Z, a..z, 0..9, the underscore and the codes 128..254.
TCharSet DefaultIncludeChars();

struct TWordSplitOptions {
  TCharSet include_chars = DefaultIncludeChars();
  TCharSet space_chars = DefaultSpaceChars();
  bool wildcard = false;  // "*" belongs to words, as in search texts
  bool counting = false;  // count repeated words instead of noting positions
};

// Splits `text` of field `field_name` of table `table_name` into words and
// adds them to `words`: with their counts in counting mode, else with the
// character position of their first character. The engine's text-index
// filter may first replace the text, and its token filter may leave words
// out; a filter that raises changes nothing. Stop words are not removed here.
void SplitTextIndexWords(std::string_view table_name, std::string_view field_name,
                         std::string_view text, const TWordSplitOptions& options,
                         TLocaleStringList& words);

}  // namespace tessil
