/*
 * Checks the locale-aware string and character comparison and case mapping against fixed cases.
 * Locale 0 compares raw bytes and folds only ASCII letters, while named locales follow their
 * language's rules for accents, case and letter order. Each table case carries its expected sign
 * and a reason, so a failure names the rule it broke. It also checks that an unknown locale raises
 * TESSIL_CANNOTLOADLDDRV from each entry point, and that threads racing on a locale's first use
 * all get the same results.
 */
#include "engine/locale/collation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "consts/error_codes.h"
#include "engine/core/engine_error.h"

namespace tessil {
namespace {

using ::testing::Property;
using ::testing::Throws;

// Locale 0 is the byte-wise mode: every case under it expects plain unsigned byte comparison and
// folding of ASCII letters only.
constexpr uint32_t kAnsi = 0;
constexpr uint32_t kEnglish = 0x0409;
constexpr uint32_t kGerman = 0x0407;
constexpr uint32_t kSwedish = 0x041D;
constexpr uint32_t kTurkish = 0x041F;
constexpr uint32_t kFinnish = 0x040B;
// Its cases pair with kGerman's: the same two names come out in opposite order under the two
// locales.
constexpr uint32_t kPhoneBook = 0x10407;
// Used only to expect failure from every entry point.
constexpr uint32_t kUnknownLocale = 0x12345;

TEST(Collation, CompareStrings) {
  using namespace std::string_view_literals;
  struct Case {
    uint32_t locale;
    std::string_view first;
    std::string_view second;
    bool case_insensitive;
    // Zero means the whole text, up to its NUL or its end. Otherwise the limit counts characters,
    // not bytes, in both texts: "abcX" against "abcY" with 3 compares "abc" with "abc" and gives
    // 0.
    size_t length;
    // Compared with EXPECT_EQ, so the functions must return exactly -1, 0 or 1, not just any value
    // of the right sign.
    int expected;
    const char* why;
  };
  // Upper-casing decides the "a" against "_" pair: folded, 'A' (0x41) is below '_' (0x5F) and
  // gives -1, but unfolded 'a' (0x61) is above it and gives 1.
  const Case cases[] = {
      {kAnsi, "abc", "abcd", false, 0, -1, "a proper prefix sorts first"},
      {kAnsi, "abcd", "abc", false, 0, 1, "a proper prefix sorts first"},
      {kAnsi, "ABC", "abc", true, 0, 0, "case-insensitive"},
      {kAnsi, "ABC", "abc", false, 0, -1, "upper-case bytes are lower"},
      {kAnsi, "a", "_", true, 0, -1, "compared upper-cased: A below _"},
      {kAnsi, "a", "_", false, 0, 1, "a above _"},
      {kAnsi, "\xC3\xA9", "z", false, 0, 1, "bytes compare unsigned"},
      {kAnsi, "\xC3\xA9", "\xC3\x89", true, 0, 1, "only ASCII letters fold"},
      {kAnsi, "abcX", "abcY", false, 3, 0, "the length limits both"},
      {kAnsi, "\xC3\xA9x", "\xC3\xA9y", false, 1, 0, "the length counts characters"},
      {kAnsi, "ab\0zz"sv, "ab", false, 0, 0, "a text ends at its NUL"},
      {kAnsi, "", "", false, 0, 0, "empty texts"},
      {kEnglish, "resume", "r\xC3\xA9sum\xC3\xA9", false, 0, 0, "accents do not count"},
      {kEnglish, "Resume", "resume", false, 0, 1, "case counts"},
      {kEnglish, "Resume", "r\xC3\xA9sum\xC3\xA9", true, 0, 0, "neither case nor accents"},
      {kEnglish, "a", "B", false, 0, -1, "letters before case"},
      {kEnglish, "abc", "abcd", false, 0, -1, "a proper prefix sorts first"},
      {kEnglish, "abcX", "abcY", false, 3, 0, "the length limits both"},
      {kEnglish, "ab\0zz"sv, "ab\0yy"sv, false, 0, 0, "a text ends at its NUL"},
      {kEnglish, "a-b", "ab", false, 0, -1, "punctuation counts"},
      {kEnglish, "\xFF\xFE", "\xFF\xFE", false, 0, 0, "ill-formed bytes"},
      {kGerman,
       "\xC3\xA4"
       "b",
       "zb", false, 0, -1, "German: a-umlaut sorts with a"},
      {kSwedish,
       "\xC3\xA4"
       "b",
       "zb", false, 0, 1, "Swedish: a-umlaut sorts after z"},
      {kGerman, "M\xC3\xBCller", "Mufller", false, 0, 1, "German: u-umlaut is u"},
      {kPhoneBook, "M\xC3\xBCller", "Mufller", false, 0, -1, "phone book: u-umlaut is ue"},
  };
  for (const Case& c : cases) {
    // The sv literals keep the bytes after an embedded NUL in the view. The expected 0 shows
    // comparison stops at the NUL, not at the view's size.
    EXPECT_EQ(CompareStrings(c.locale, c.first, c.second, c.case_insensitive, c.length), c.expected)
        << c.why << ": locale " << c.locale << " '" << c.first << "' '" << c.second << "'";
  }
}

TEST(Collation, CompareChars) {
  struct Case {
    uint32_t locale;
    char32_t first;
    char32_t second;
    int expected;
  };
  // Under kAnsi, 'a' against 'B' gives 1 because the code points compare (0x61 > 0x42). kEnglish
  // puts letter order first and gives -1.
  const Case cases[] = {
      {kAnsi, U'a', U'B', 1},          {kAnsi, U'\u00E9', U'f', 1}, {kEnglish, U'a', U'B', -1},
      {kEnglish, U'e', U'\u00E9', 0},  {kEnglish, U'E', U'e', 1},   {kSwedish, U'\u00E4', U'z', 1},
      {kEnglish, 0x110000, 0xFFFD, 0},  // no character: read as U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareChars(c.locale, c.first, c.second), c.expected)
        << "locale " << c.locale << " U+" << std::hex << static_cast<uint32_t>(c.first);
  }
}

TEST(Collation, CaseMapping) {
  struct Case {
    uint32_t locale;
    bool upper;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {kAnsi, true, "abc \xC3\xA9", "ABC \xC3\xA9"},  // ASCII only
      {kAnsi, false,
       "\xC3\x84"
       "BC",
       "\xC3\x84"
       "bc"},  // ASCII only
      {kGerman, true,
       "stra\xC3\x9F"
       "e",
       "STRASSE"},  // grows
      {kGerman, false, "\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC"},
      {kTurkish, true, "i", "\xC4\xB0"},  // dotted capital I
      {kEnglish, true, "i", "I"},
      {kEnglish, true, "", ""},
  };
  // Taken by value: the mapping rewrites its argument in place, so it changes this copy and leaves
  // the const table alone.
  for (Case c : cases) {
    (c.upper ? UpperCaseText : LowerCaseText)(c.locale, c.text);
    EXPECT_EQ(c.text, c.expected) << "locale " << c.locale;
  }
}

TEST(Collation, UnknownLocaleRaises) {
  const auto raises_unknown_locale =
      Throws<ETESSILEngineError>(Property(&ETESSILEngineError::ErrorCode, TESSIL_CANNOTLOADLDDRV));
  // Each function is wrapped in a lambda so that Throws can call it and catch the error it raises
  // itself.
  EXPECT_THAT([] { CompareStrings(kUnknownLocale, "a", "b"); }, raises_unknown_locale);
  EXPECT_THAT([] { CompareChars(kUnknownLocale, U'a', U'b'); }, raises_unknown_locale);
  std::string text = "a";
  EXPECT_THAT([&] { UpperCaseText(kUnknownLocale, text); }, raises_unknown_locale);
}

// The first comparisons under a locale race to build its collators; every
// thread must get the same, complete one.
TEST(Collation, ThreadsShareCollatorsBuiltOnFirstUse) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  // Every thread waits here, so the first calls under kFinnish start together instead of one
  // thread building the collators before the others run.
  std::barrier start(kThreads);
  // One counter per thread, so no two threads write the same int.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        // Alternating case_insensitive makes both kinds of comparison run from the first round
        // onward. Each comparison adds the bool 1 when its result is wrong.
        wrong[t] += CompareStrings(kFinnish, "\xC3\xA4", "z", round % 2 == 0) != 1;
        wrong[t] += CompareStrings(kFinnish, "Abc", "abc", true) != 0;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace tessil
