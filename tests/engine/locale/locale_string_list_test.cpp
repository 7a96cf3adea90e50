/*
 * Tests a string list bound to a locale. Texts compare under that locale's collation, ignoring
 * case and accents, and each entry holds a text and a numeric value. Equal texts are either
 * dropped or kept, according to the duplicate rule. Find, FindWildcard and FindLength return a
 * found flag and an index; on a miss, the index is where the text would be inserted. AddAll must
 * build the same list as repeated Add calls. An unsorted list keeps the order in which texts were
 * added and still drops case-insensitive duplicates.
 */
#include "engine/locale/locale_string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessil {
namespace {

using TDuplicates = TLocaleStringList::TDuplicates;

constexpr uint32_t kAnsi = 0;
constexpr uint32_t kGerman = 0x0407;
constexpr uint32_t kSwedish = 0x041D;

// Copies the texts in list order, so a whole list can be checked with one comparison.
std::vector<std::string> Texts(const TLocaleStringList& list) {
  std::vector<std::string> texts;
  for (const auto& item : list)
    texts.push_back(item.text);
  return texts;
}

// Add without a value stores 0, as the check on list[0].value below confirms.
TLocaleStringList ListOf(uint32_t locale, std::initializer_list<const char*> texts,
                         TDuplicates duplicates = TDuplicates::Ignore) {
  TLocaleStringList list(locale, duplicates);
  for (const char* text : texts)
    list.Add(text);
  return list;
}

TEST(LocaleStringList, SortsIgnoringCaseAndDuplicates) {
  TLocaleStringList list = ListOf(kAnsi, {"beta", "Alpha", "gamma"});
  // The refused "ALPHA" leaves the first "Alpha" in place, so the value 7 is never stored and the
  // entry keeps 0.
  EXPECT_EQ(list.Add("ALPHA", 7), 0u) << "an equal text is not added again";
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(list[0].value, 0u);

  // Under German collation "apfel" equals the accented spelling added before it, so it is dropped
  // and the first-added form stays.
  const TLocaleStringList german = ListOf(kGerman, {"zoo", "\xC3\x84pfel", "apfel", "Birne"});
  EXPECT_EQ(Texts(german), (std::vector<std::string>{"\xC3\x84pfel", "Birne", "zoo"}))
      << "accents and case do not count: apfel equals the first";
  // Under Swedish collation the same accented letter sorts after z, which puts that word last.
  const TLocaleStringList swedish = ListOf(kSwedish, {"zoo", "\xC3\x84pple", "Birne"});
  EXPECT_EQ(Texts(swedish), (std::vector<std::string>{"Birne", "zoo", "\xC3\x84pple"}));
}

TEST(LocaleStringList, AcceptedDuplicatesAreFoundFromTheFirst) {
  // With Accept all six texts stay, and equal texts end up next to each other.
  const TLocaleStringList list = ListOf(kAnsi, {"b", "a", "B", "b", "c", "b"}, TDuplicates::Accept);
  EXPECT_EQ(list.Count(), 6u);
  // After sorting, "a" is at index 0 and the four b/B entries fill 1 to 4; Find returns the first
  // of that run, 1.
  const TLocaleStringList::TFindResult found = list.Find("B");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.index, 1u);
}

// Filling a list at once gives the list that adding one by one gives, for
// both duplicate rules, in order or not.
TEST(LocaleStringList, AddAllEqualsAddingOneByOne) {
  const std::vector<std::vector<std::string>> inputs = {
      {"b", "a", "B", "b", "c", "b", "A"},
      {"a", "A", "b", "c", "C"},
      {"\xC3\x84pfel", "apfel", "Birne", "zoo"},
      {},
  };
  // Every mix of duplicate rule, locale and input is tried, including the empty input.
  for (const TDuplicates duplicates : {TDuplicates::Ignore, TDuplicates::Accept}) {
    for (const uint32_t locale : {kAnsi, kGerman}) {
      for (const std::vector<std::string>& texts : inputs) {
        TLocaleStringList one_by_one(locale, duplicates);
        for (const std::string& text : texts)
          one_by_one.Add(text);
        TLocaleStringList at_once(locale, duplicates);
        at_once.AddAll(texts);
        EXPECT_EQ(Texts(at_once), Texts(one_by_one))
            << texts.size() << " texts, locale " << locale << ", duplicates "
            << (duplicates == TDuplicates::Accept);
      }
    }
  }
}

TEST(LocaleStringList, ThreeSearches) {
  // The entries sort as data*, index, tab*, zeta at indices 0 to 3; the stars matter only to
  // FindWildcard.
  const TLocaleStringList list = ListOf(kAnsi, {"data*", "index", "tab*", "zeta"});
  enum class Search { Whole, Wildcard, Length };
  struct Case {
    Search search;
    const char* text;
    size_t length;
    bool found;
    size_t index;
  };
  // On a miss the index is the insertion point: "zz" sorts after all four entries and gets 4, and
  // "" sorts first and gets 0. Under FindWildcard, a stored text ending in * matches any text that
  // begins with the part before the star, ignoring case. So "datab" and "DATA" match "data*", but
  // "dat" does not.
  const Case cases[] = {
      {Search::Whole, "INDEX", 0, true, 1},
      {Search::Whole, "indexes", 0, false, 2},  // insertion position
      {Search::Whole, "datab", 0, false, 1},    // "data*" is a plain text here
      {Search::Whole, "", 0, false, 0},
      {Search::Whole, "zz", 0, false, 4},
      {Search::Wildcard, "datab", 0, true, 0},
      {Search::Wildcard, "DATA", 0, true, 0},
      {Search::Wildcard, "dat", 0, false, 0},
      {Search::Wildcard, "tables", 0, true, 2},
      {Search::Wildcard, "indexes", 0, false, 2},  // no "*": compared whole
      {Search::Length, "indxyz", 3, true, 1},
      {Search::Length, "zetas", 4, true, 3},
      {Search::Length, "zetas", 0, false, 4},  // 0 compares whole texts
  };
  for (const Case& c : cases) {
    // FindLength compares only the first `length` characters: "ind" matches "index", and "zeta"
    // matches the first four of "zetas". A length of 0 compares whole texts.
    const TLocaleStringList::TFindResult result = c.search == Search::Whole ? list.Find(c.text)
                                                  : c.search == Search::Wildcard
                                                      ? list.FindWildcard(c.text)
                                                      : list.FindLength(c.text, c.length);
    EXPECT_EQ(result.found, c.found) << c.text;
    EXPECT_EQ(result.index, c.index) << c.text;
  }
}

TEST(LocaleStringList, BareWildcardMatchesEveryText) {
  // A lone "*" leaves an empty prefix, so every text matches, even the empty one.
  const TLocaleStringList list = ListOf(kAnsi, {"*"});
  EXPECT_TRUE(list.FindWildcard("anything").found);
  EXPECT_TRUE(list.FindWildcard("").found);
}

TEST(LocaleStringList, UnsortedKeepsTheOrderOfAdding) {
  // The third argument, false, turns sorting off; the duplicate check still applies, so "NOW" is
  // dropped as a repeat of "now".
  TLocaleStringList list(kAnsi, TDuplicates::Ignore, false);
  for (const char* text : {"now", "Dont", "me", "NOW"})
    list.Add(text);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"now", "Dont", "me"}));
  // IndexOf gives the position in adding order, ignoring case, or nullopt when the text is absent.
  EXPECT_EQ(list.IndexOf("ME"), 2u);
  EXPECT_EQ(list.IndexOf("you"), std::nullopt);
}

}  // namespace
}  // namespace tessil
