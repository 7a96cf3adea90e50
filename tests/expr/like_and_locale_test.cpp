// LIKE patterns against a table of texts, and the comparisons and case
// mappings that depend on the locale: case-insensitive comparisons in German
// and Turkish beside the byte-wise locale 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evaluation_test_util.h"

namespace tessil::test {
namespace {

// kAnsi is the locale Matches uses when a test names none.
constexpr uint32_t kAnsi = 0;
constexpr uint32_t kEnglish = 0x0409;
constexpr uint32_t kGerman = 0x0407;
constexpr uint32_t kTurkish = 0x041F;

// Matches joins hits in this order, so every expected string lists texts in it.
const std::vector<std::string> kTexts = {"abc",
                                         "abd",
                                         "a",
                                         "ABC",
                                         "a%c",
                                         "a_c",
                                         "xabcx",
                                         "Gr\xC3\xBC\xC3\x9F"
                                         "e",
                                         "aaa",
                                         "ab"};

// The texts of kTexts that `condition` (over column s) holds for, joined by
// "|"; each is evaluated as checked and as prepared.
std::string Matches(const std::string& condition, uint32_t locale = kAnsi) {
  // Each text gets its own host whose only column s holds it. Only an exact "TRUE" counts, so
  // FALSE and NULL both leave the text out, and no match gives the empty string.
  std::string matched;
  for (const std::string& text : kTexts) {
    TTestHost host({TextField("s", text)});
    if (EvaluateText(condition, host, locale) != "TRUE") continue;
    matched += (matched.empty() ? "" : "|") + text;
  }
  return matched;
}

// _ stands for one character and % for any run, even none, counted in characters, so 'Gr__e'
// matches the five-character text. '_%_' needs at least two characters and drops 'a'. Case counts,
// so 'A%' finds only ABC. An escape makes the next % or _ literal. A pattern ending in its escape
// matches nothing, and neither does the empty pattern.
TEST(Like, PatternsAgainstTexts) {
  const struct {
    const char* condition;
    const char* matches;
  } cases[] = {
      {"s LIKE 'a%'", "abc|abd|a|a%c|a_c|aaa|ab"},
      {"s LIKE '%c'", "abc|a%c|a_c"},
      {"s LIKE 'a_c'", "abc|a%c|a_c"},
      {"s LIKE '_'", "a"},
      {"s LIKE '%'",
       "abc|abd|a|ABC|a%c|a_c|xabcx|Gr\xC3\xBC\xC3\x9F"
       "e|aaa|ab"},
      {"s LIKE '%%'",
       "abc|abd|a|ABC|a%c|a_c|xabcx|Gr\xC3\xBC\xC3\x9F"
       "e|aaa|ab"},
      {"s LIKE '_%_'",
       "abc|abd|ABC|a%c|a_c|xabcx|Gr\xC3\xBC\xC3\x9F"
       "e|aaa|ab"},
      {"s LIKE 'abc'", "abc"},
      {"s LIKE '%b%'", "abc|abd|xabcx|ab"},
      {"s LIKE '%a%a%'", "aaa"},
      {"s LIKE 'A%'", "ABC"},
      {"s LIKE 'Gr__e'",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"s LIKE '%\xC3\x9F%'",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"s LIKE 'a\\%c' ESCAPE '\\'", "a%c"},
      {"s LIKE 'a\\_c' ESCAPE '\\'", "a_c"},
      {"s LIKE 'a!%%' ESCAPE '!'", "a%c"},
      {"s LIKE '%!_%' ESCAPE '!'", "a_c"},
      {"s LIKE 'ab!' ESCAPE '!'", ""},
      {"s LIKE ''", ""},
      {"s NOT LIKE 'a%'",
       "ABC|xabcx|Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"s NOT LIKE '%'", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(Matches(c.condition), c.matches);
  }
}

// A NULL text or NULL pattern makes LIKE FALSE rather than NULL, and NOT LIKE turns that into
// TRUE. A column holding '%' works as a pattern.
TEST(Like, NullValueOrPattern) {
  TTestHost host({TextField("s", std::nullopt), TextField("p", "%")});
  EXPECT_EQ(EvaluateText("s LIKE '%'", host), "FALSE");
  EXPECT_EQ(EvaluateText("s NOT LIKE 'a%'", host), "TRUE");
  EXPECT_EQ(EvaluateText("'abc' LIKE s", host), "FALSE");
  EXPECT_EQ(EvaluateText("'abc' LIKE p", host), "TRUE");
}

// Under a real locale a pattern character matches the characters its
// collation finds equal: accents do not count, case does.
TEST(Like, CharactersCompareUnderTheLocale) {
  // Each pattern character matches one text character, so the two letters ss cannot stand for the
  // single character before the final e. Under kGerman a plain u matches the accented character
  // while case still counts, as 'a%' still drops ABC. Locale 0 matches bytes.
  EXPECT_EQ(Matches("s LIKE 'Gr%sse'", kGerman), "");
  EXPECT_EQ(Matches("s LIKE 'Gru%'", kGerman),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(Matches("s LIKE 'Gru%'", kAnsi), "");
  EXPECT_EQ(Matches("s LIKE 'a%'", kGerman), "abc|abd|a|a%c|a_c|aaa|ab");
}

// One case: the locale, the expression and the expected value text.
struct LocaleCase {
  uint32_t locale;
  const char* text;
  const char* value;
};

// city ISTANBUL, name MÜLLER, street STRASSE.
TTestHost LocaleHost() {
  return TTestHost({TextField("city", "ISTANBUL"), TextField("name", "M\xC3\x9CLLER"),
                    TextField("street", "STRASSE")});
}

TEST(Locales, CaseMappingAndComparison) {
  const LocaleCase cases[] = {
      {kAnsi, "UPPER('istanbul') = city", "TRUE"},
      {kEnglish, "UPPER('istanbul') = city", "TRUE"},
      {kTurkish, "UPPER('istanbul') = city", "FALSE"},
      {kTurkish, "UPPER('istanbul')", "String '\xC4\xB0STANBUL'"},
      {kTurkish, "LOWER(city)", "String '\xC4\xB1stanbul'"},
      {kEnglish, "LOWER(city)", "String 'istanbul'"},
      {kGerman,
       "UPPER('stra\xC3\x9F"
       "e') = street",
       "TRUE"},
      {kAnsi,
       "UPPER('stra\xC3\x9F"
       "e') = street",
       "FALSE"},
      {kGerman, "UPPER(name) = UPPER('m\xC3\xBCller')", "TRUE"},
      {kAnsi, "UPPER(name) = UPPER('m\xC3\xBCller')", "FALSE"},
      {kGerman, "LOWER(name)", "String 'm\xC3\xBCller'"},
      {kAnsi, "LOWER(name)", "String 'm\xC3\x9Cller'"},
      {kGerman, "'M\xC3\xBCller' = 'Muller'", "TRUE"},
      {kAnsi, "'M\xC3\xBCller' = 'Muller'", "FALSE"},
      {kGerman, "'a' < 'B'", "TRUE"},
      {kAnsi, "'a' < 'B'", "FALSE"},
  };
  // One host serves every case; only the locale given to EvaluateText changes.
  TTestHost host = LocaleHost();
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.locale) + ": " + c.text);
    EXPECT_EQ(EvaluateText(c.text, host, c.locale), c.value);
  }
}

// A filter's case-insensitive option compares = and <> with a String
// constant without regard to case, by the rules of the table's locale.
TEST(Locales, CaseInsensitiveFilterComparisons) {
  const LocaleCase cases[] = {
      {kGerman, "name = 'm\xC3\xBCller'", "TRUE"}, {kAnsi, "name = 'm\xC3\xBCller'", "FALSE"},
      {kAnsi, "street = 'strasse'", "TRUE"},       {kEnglish, "city = 'istanbul'", "TRUE"},
      {kTurkish, "city = 'istanbul'", "FALSE"},    {kTurkish, "city = '\xC4\xB1stanbul'", "TRUE"},
      {kGerman, "name <> 'MULLER'", "FALSE"},      {kGerman, "name = 'm\xC3\xBC*'", "TRUE"},
      {kTurkish, "city = 'is*'", "FALSE"},         {kEnglish, "city = 'is*'", "TRUE"},
  };
  TTestHost host = LocaleHost();
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.locale) + ": " + c.text);
    // The expected value is read from the prepared tree, evaluated under the case's locale.
    auto prepared = PrepareTree(*CheckedTree(c.text, host, true), &host, false, true, c.locale);
    Evaluate(*prepared, &host.Record(), &host, c.locale);
    EXPECT_EQ(ValueText(*prepared), c.value);
  }
}

}  // namespace
}  // namespace tessil::test
