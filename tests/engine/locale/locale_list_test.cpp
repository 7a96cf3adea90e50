/*
 * Checks the locale list held by the data engine instance. Its first entry is ANSI Standard with
 * identifier 0. The other entries follow in name order under US English collation, each with a
 * unique identifier and a three-letter short name. The tests also cover lookups by identifier and
 * by case-insensitive name, the error for an unknown identifier, and the per-locale byte order
 * tables, which are built once and then returned by reference.
 */
#include "engine/locale/locale_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/locale/collation.h"

namespace tessil {
namespace {

using ::testing::Property;
using ::testing::Throws;

constexpr uint32_t kUsEnglish = 0x0409;
constexpr uint32_t kFrench = 0x040C;
// An identifier with no entry in the list, used for the fallback and error paths.
constexpr uint32_t kUnknownLocale = 0x12345;

// Every test reads the one list owned by the engine instance rather than building its own.
const TLocaleList& Locales() {
  return TDataEngine::Instance().Locales();
}

TEST(LocaleList, StartsWithAnsiStandardThenSortsByName) {
  const TLocaleList& locales = Locales();
  // ASSERT rather than EXPECT, so the indexing below never runs on a near-empty list.
  ASSERT_GT(locales.Count(), 100u);
  EXPECT_EQ(locales.At(0).Identifier(), 0u);
  EXPECT_EQ(locales.At(0).Name(), "ANSI Standard");
  EXPECT_EQ(locales.At(0).ShortName(), "ANSI");
  std::set<uint32_t> identifiers;
  // Starts at 1 because the ANSI entry stands outside the name order and its short name has four
  // letters, not three.
  for (size_t i = 1; i < locales.Count(); ++i) {
    EXPECT_TRUE(identifiers.insert(locales.At(i).Identifier()).second)
        << "identifier twice: " << locales.At(i).Name();
    EXPECT_EQ(locales.At(i).ShortName().size(), 3u) << locales.At(i).Name();
    // Comparing each entry with the one before it from index 2 on keeps the ANSI entry out of the
    // order check; a result of 0 or less means the earlier name sorts no later.
    if (i > 1) {
      EXPECT_LE(CompareStrings(kUsEnglish, locales.At(i - 1).Name(), locales.At(i).Name(), true), 0)
          << "not sorted at " << locales.At(i).Name();
    }
  }
}

TEST(LocaleList, WellKnownEntries) {
  struct Case {
    uint32_t identifier;
    const char* name;
    const char* short_name;
  };
  const Case cases[] = {
      {kUsEnglish, "English (United States)", "ENU"},
      {kGermanLocale, "German (Germany)", "DEU"},
      {kFrench, "French (France)", "FRA"},
      {0x0809, "English (United Kingdom)", "ENG"},
      {0x0C07, "German (Austria)", "DEA"},
      {kGermanPhoneBookLocale, "German (German Phone Book)", "DEP"},
  };
  for (const Case& c : cases) {
    const TDataLocale* locale = Locales().Find(c.identifier);
    ASSERT_NE(locale, nullptr) << c.name;
    EXPECT_EQ(locale->Name(), c.name);
    EXPECT_EQ(locale->ShortName(), c.short_name);
  }
}

TEST(LocaleList, LookupsByIdentifierAndName) {
  const TLocaleList& locales = Locales();
  EXPECT_TRUE(locales.IsValid(0));
  EXPECT_TRUE(locales.IsValid(kGermanPhoneBookLocale));
  EXPECT_FALSE(locales.IsValid(kUnknownLocale));
  EXPECT_TRUE(locales.Exists("german (GERMANY)"));
  EXPECT_FALSE(locales.Exists("German"));
  EXPECT_EQ(locales.IdentifierOf("ENGLISH (united states)"), kUsEnglish);
  // The optional return tells a hit on identifier 0 apart from a miss, which gives nullopt.
  EXPECT_EQ(locales.IdentifierOf("ansi standard"), 0u);
  EXPECT_EQ(locales.IdentifierOf("Klingon (Qo'noS)"), std::nullopt);
  // Get throws for an unknown identifier, while Find returns null and IsValid returns false.
  EXPECT_THAT(
      [&] { locales.Get(kUnknownLocale); },
      Throws<ETESSILEngineError>(Property(&ETESSILEngineError::ErrorCode, TESSIL_CANNOTLOADLDDRV)));
}

// Maps every rank to its own byte value, 0 to 255 in order; identifier 0 and unknown identifiers
// get this table.
TOrderTable IdentityTable() {
  TOrderTable table;
  std::iota(table.begin(), table.end(), uint8_t{0});
  return table;
}

// The rank of a byte is its position in the table.
size_t RankOf(const TOrderTable& table, char code) {
  return std::find(table.begin(), table.end(), static_cast<uint8_t>(code)) - table.begin();
}

TEST(LocaleList, OrderTables) {
  EXPECT_EQ(Locales().OrderTable(0), IdentityTable());
  EXPECT_EQ(Locales().OrderTable(kUnknownLocale), IdentityTable());

  const TOrderTable& table = Locales().OrderTable(kUsEnglish);
  // Equal addresses show that the second call returns the stored table instead of building a new
  // one.
  EXPECT_EQ(&table, &Locales().OrderTable(kUsEnglish)) << "built once";
  TOrderTable sorted = table;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, IdentityTable()) << "a permutation of the codes";
  for (size_t code = 0; code < 31; ++code)
    EXPECT_EQ(table[code], code);
  // Collation order, not code order: a before B, lower case first, B before c.
  EXPECT_LT(RankOf(table, 'a'), RankOf(table, 'B'));
  EXPECT_LT(RankOf(table, 'b'), RankOf(table, 'B'));
  EXPECT_LT(RankOf(table, 'B'), RankOf(table, 'c'));
  // Each byte must collate no earlier than the byte one rank below it, so ranks 31 to 127 form one
  // ascending run under US English.
  for (size_t rank = 32; rank < 128; ++rank) {
    const char lower = static_cast<char>(table[rank - 1]);
    const char higher = static_cast<char>(table[rank]);
    EXPECT_LE(CompareStrings(kUsEnglish, {&lower, 1}, {&higher, 1}), 0) << "rank " << rank;
  }
  // Bytes that are never characters of their own in UTF-8 come last.
  for (size_t code = 128; code < 256; ++code)
    EXPECT_EQ(table[code], code);
}

}  // namespace
}  // namespace tessil
