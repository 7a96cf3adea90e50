#include "expr/like_match.h"

#include "engine/locale/collation.h"
#include "engine/locale/data_locale.h"
#include "expr/text_chars.h"

namespace tessil {
namespace {

constexpr char32_t kAnyRun = '%';
constexpr char32_t kAnyChar = '_';

bool IsAsciiAlphanumeric(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool SameChar(char32_t a, char32_t b, uint32_t locale) {
  if (a == b) return true;
  // Distinct ASCII letters and digits never collate equal; only other
  // characters (accented, ignorable) need the locale.
  if (locale == kAnsiLocale || (IsAsciiAlphanumeric(a) && IsAsciiAlphanumeric(b))) return false;
  return CompareChars(locale, a, b) == 0;
}

// One step of the pattern: the character, whether it is a wildcard, and
// where the pattern continues.
struct TPatternChar {
  char32_t c;
  bool wildcard;
  size_t next;
};

TPatternChar ReadPatternChar(std::string_view pattern, size_t offset,
                             std::optional<char32_t> escape) {
  size_t next = offset;
  const char32_t c = NextChar(pattern, next);
  if (escape && c == *escape && next < pattern.size()) {
    const char32_t literal = NextChar(pattern, next);
    return {literal, false, next};
  }
  return {c, c == kAnyRun || c == kAnyChar, next};
}

// Where the value may go on after a "%" at `p` of the pattern, from `from`
// on: under byte comparison a literal ASCII character after the "%" can only
// match where the value holds that byte, so the characters before it are
// skipped at once. npos when the value holds it nowhere.
size_t NextCandidate(std::string_view value, size_t from, std::string_view pattern, size_t p,
                     std::optional<char32_t> escape, uint32_t locale) {
  if (locale != kAnsiLocale || p >= pattern.size()) return from;
  const auto c = static_cast<unsigned char>(pattern[p]);
  if (c == kAnyRun || c == kAnyChar || c >= 0x80 || (escape && c == *escape)) return from;
  return value.find(static_cast<char>(c), from);
}

}  // namespace

bool LikeMatch(std::string_view value, std::string_view pattern, std::optional<char32_t> escape,
               uint32_t locale) {
  size_t v = 0;
  size_t p = 0;
  bool resumable = false;
  size_t resume_v = 0;  // where the value stood when the last "%" was met
  size_t resume_p = 0;  // the pattern just after that "%"
  for (;;) {
    if (p + 1 == pattern.size() && pattern[p] == kAnyRun) return true;
    if (v == value.size() && p == pattern.size()) return true;
    if (p < pattern.size()) {
      const TPatternChar pc = ReadPatternChar(pattern, p, escape);
      if (pc.wildcard && pc.c == kAnyRun) {
        resumable = true;
        resume_p = p = pc.next;
        resume_v = v = NextCandidate(value, v, pattern, p, escape, locale);
        if (v == std::string_view::npos) return false;
        continue;
      }
      if (v < value.size()) {
        size_t next_v = v;
        const char32_t vc = NextChar(value, next_v);
        if ((pc.wildcard && pc.c == kAnyChar) || SameChar(pc.c, vc, locale)) {
          p = pc.next;
          v = next_v;
          continue;
        }
      }
    }
    // A mismatch: let the last "%" take one more character of the value.
    if (!resumable || resume_v >= value.size()) return false;
    NextChar(value, resume_v);
    resume_v = NextCandidate(value, resume_v, pattern, resume_p, escape, locale);
    if (resume_v == std::string_view::npos) return false;
    v = resume_v;
    p = resume_p;
  }
}

}  // namespace tessil
