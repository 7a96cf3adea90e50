/*
 * Splits a field's text into index words. SplitTextIndexWords may pass the text through the
 * engine's text-index filter, then decodes it one UTF-8 character at a time. Each character is
 * classified by KindOf and handed to a TWordCollector, which ends a word at each space character
 * and at the end of the text. The collector asks the token filter about each word and adds it to
 * the caller's list, with its position or as a count.
 */
#include "engine/locale/text_index_words.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "engine/core/data_engine.h"
#include "engine/locale/icu_support.h"

namespace tessil {
namespace {

constexpr std::array<std::string_view, 22> kDefaultStopWords = {
    "A",  "AN",   "AND", "BE",   "FOR", "HOW", "IN",   "IS",   "IT",    "OF",  "ON",
    "OR", "THAT", "THE", "THIS", "TO",  "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
constexpr std::string_view kDefaultSpacePunctuation = "*+,-./:;<=>\\`";
constexpr unsigned kLastControlOrBlank = 32;  // codes 1..32 separate words
constexpr unsigned kFirstHighCode = 128;
constexpr unsigned kLastIncludedHighCode = 254;
constexpr UChar32 kWildcard = '*';

enum class TCharKind { Space, Word, Dropped };

TCharKind KindOf(UChar32 c, const TWordSplitOptions& options) {
  // Tested before the sets, so "*", which the default space set holds, stays inside words when
  // wildcards are on.
  if (c == kWildcard && options.wildcard) return TCharKind::Word;
  // Codes below 256 go only by the two sets; a code in both counts as space.
  if (c >= 0 && static_cast<size_t>(c) < kCharSetSize) {
    if (options.space_chars.test(static_cast<size_t>(c))) return TCharKind::Space;
    return options.include_chars.test(static_cast<size_t>(c)) ? TCharKind::Word
                                                              : TCharKind::Dropped;
  }
  if (u_isUWhiteSpace(c) || u_charType(c) == U_DASH_PUNCTUATION) return TCharKind::Space;
  const bool is_mark = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
  return u_isalnum(c) || is_mark ? TCharKind::Word : TCharKind::Dropped;
}

struct TPendingWord {
  std::string text;
  size_t characters = 0;
  size_t position = 0;
};

// Splits one text; `words` receives what Take() and Finish() complete.
class TWordCollector {
 public:
  TWordCollector(std::string_view table_name, std::string_view field_name, bool counting,
                 TLocaleStringList& words)
      : table_name_(table_name), field_name_(field_name), counting_(counting), words_(words) {}

  void Take(std::string_view character, size_t position) {
    // A dropped character neither ends nor joins a word: with the defaults "a#b" gives the one
    // word "ab" at the position of "a".
    if (word_.characters == 0) word_.position = position;
    // Characters past the limit are skipped, but the word goes on until a space; a 70-letter word
    // is kept as its first 61.
    if (word_.characters == kMaxTextIndexWordLength) return;
    word_.text += character;
    ++word_.characters;
  }

  void Finish() {
    if (word_.characters > 0 && TokenIncluded()) AddWord();
    word_ = TPendingWord{};
  }

 private:
  // Without a token filter, or when it raises, the word is included.
  bool TokenIncluded() const {
    const auto& filter = TDataEngine::Instance().callbacks.text_index_token_filter;
    if (!filter) return true;
    bool include = true;
    try {
      // The filter may clear `include` to leave the word out.
      filter(table_name_, field_name_, word_.text, include);
    } catch (const std::exception&) {
      return true;
    }
    return include;
  }

  void AddWord() {
    if (!counting_) {
      // The position is capped to fit the 32-bit value. In a list that ignores duplicates, a
      // repeated word keeps the position of its first occurrence.
      words_.Add(word_.text, static_cast<uint32_t>(std::min<size_t>(word_.position, UINT32_MAX)));
      return;
    }
    if (const std::optional<size_t> index = words_.IndexOf(word_.text)) {
      const uint32_t count = words_[*index].value;
      // The cap holds counts at 65535; count + 1 cannot overflow, since count never exceeds that.
      words_.SetValue(*index, std::min(count + 1, kMaxTextIndexWordCount));
      return;
    }
    words_.Add(word_.text, 1);
  }

  std::string_view table_name_;
  std::string_view field_name_;
  bool counting_;
  TLocaleStringList& words_;
  TPendingWord word_;
};

// The text after the engine's text-index filter; the original when there is
// no filter or it raises.
std::string FilteredText(std::string_view table_name, std::string_view field_name,
                         std::string_view text) {
  std::string filtered(text);
  const auto& filter = TDataEngine::Instance().callbacks.text_index_filter;
  try {
    // The filter edits a copy, so when it raises, any partial change is discarded and the original
    // is returned.
    filter(table_name, field_name, filtered);
  } catch (const std::exception&) {
    return std::string(text);
  }
  return filtered;
}

}  // namespace

TLocaleStringList DefaultStopWords(uint32_t locale) {
  TLocaleStringList words(locale);
  for (std::string_view word : kDefaultStopWords)
    words.Add(word);
  return words;
}

// Code 0 is in neither default set, so it is dropped.
TCharSet DefaultSpaceChars() {
  TCharSet set;
  for (unsigned code = 1; code <= kLastControlOrBlank; ++code)
    set.set(code);
  for (char c : kDefaultSpacePunctuation)
    set.set(static_cast<unsigned char>(c));
  return set;
}

TCharSet DefaultIncludeChars() {
  TCharSet set;
  for (unsigned code = 0; code < kFirstHighCode; ++code) {
    const bool letter_or_digit = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
                                 (code >= '0' && code <= '9');
    if (letter_or_digit || code == '_') set.set(code);
  }
  for (unsigned code = kFirstHighCode; code <= kLastIncludedHighCode; ++code)
    set.set(code);
  return set;
}

void SplitTextIndexWords(std::string_view table_name, std::string_view field_name,
                         std::string_view text, const TWordSplitOptions& options,
                         TLocaleStringList& words) {
  std::string filtered;
  // `filtered` is declared outside this block because `text` views it for the rest of the
  // function.
  if (TDataEngine::Instance().callbacks.text_index_filter) {
    filtered = FilteredText(table_name, field_name, text);
    text = filtered;
  }
  TWordCollector collector(table_name, field_name, options.counting, words);
  const auto length = static_cast<int64_t>(text.size());
  // Counts characters, not bytes, including spaces and dropped characters; in "ab cd" the word
  // "cd" is at position 3.
  size_t position = 0;
  for (int64_t i = 0; i < length; ++position) {
    const int64_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves i past one character or one ill-formed sequence, and sets c negative for the
    // latter.
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) c = kReplacementCharacter;  // an ill-formed sequence
    switch (KindOf(c, options)) {
      case TCharKind::Space:
        collector.Finish();
        break;
      case TCharKind::Word:
        // Appends the character's bytes as they appear in the text.
        collector.Take(text.substr(start, i - start), position);
        break;
      case TCharKind::Dropped:
        break;
    }
  }
  // Ends a word that runs to the end of the text.
  collector.Finish();
}

}  // namespace tessil
