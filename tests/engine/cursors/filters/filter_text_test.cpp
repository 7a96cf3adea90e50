// Conditions on text that index answers and record-by-record evaluation
// must agree on under a locale's collation as in byte order: comparisons
// that leave a value out, partial compares and LIKE prefixes of characters
// that take several bytes, LOWER and UPPER against the index without
// letter case.
#include <gtest/gtest.h>

#include "engine/locale/data_locale.h"
#include "engine/locale/locale_list.h"
#include "tests/engine/cursors/filters/filter_test_support.h"

namespace tessil {
namespace {

class FilterTextTest : public FilterTest, public testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    TableStructureTest::SetUp();
    TTableDefinition definition = DealsTable();
    definition.attributes.locale_id = GetParam();
    Create(definition, kDeals);
    cursor_ = Cursor(kDeals, false);
    cursor_->OpenCursor();
    const char* names[] = {"abc", "abd", "b",  "aa", "abcd", "äb", "äz",
                           "ä",   "ab",  "_x", "[q", "Zed",  "t"};
    int32_t id = 0;
    for (const char* name : names)
      InsertDeal(*cursor_, {.id = ++id, .name = name});
  }
};

TEST_P(FilterTextTest, IndexAnswersAgreeWithEvaluation) {
  const char* conditions[] = {
      "Name > 'abc'",
      "Name < 'abc'",
      "Name <> 'abc'",
      "Name >= 'ab'",
      "Name <= 'ab'",
      "Name NOT IN ('abc', 'b')",
      "Name NOT BETWEEN 'ab' AND 'abd'",
      "Name BETWEEN 'aa' AND 'abc'",
      "Name = 'äb*'",
      "Name LIKE 'äb%'",
      "Name <> 'äb*'",
      "Name = 'ab*'",
      "LOWER(Name) < LOWER('S')",
      "UPPER(Name) > UPPER('s')",
      "LOWER(Name) = LOWER('ZED')",
      "UPPER(Name) IN (UPPER('abc'), UPPER('t'))",
  };
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    const std::vector<int32_t> expected = OracleIds(condition);
    TFilter* filter = cursor_->AddFilter(condition);
    cursor_->ActivateFilter(filter);
    cursor_->SwitchIndexNumber(kNaturalOrder);
    EXPECT_EQ(ShownIds(*cursor_), expected);
    EXPECT_EQ(cursor_->GetRecordCount(), int32_t(expected.size()));
    cursor_->DropFilter(filter);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, FilterTextTest, testing::Values(kAnsiLocale, kGermanLocale));

// A text search splits its words by the table's own characters and stop
// words, as the text index split the values.
TEST_F(FilterTest, TextSearchKeepsTheTablesWordRules) {
  struct TCase {
    const char* search;
    std::vector<int32_t> default_rules;
    std::vector<int32_t> own_rules;  // "-" inside words, "DATE" a stop word
  };
  const TCase cases[] = {
      {"mail", {1, 2}, {2}},  {"e-mail", {1, 2}, {1}}, {"date", {3}, {}},
      {"fig date", {3}, {3}}, {"e-ma*", {1, 2}, {1}},
  };
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "own rules" : "default rules");
    cursor_.reset();
    TTextIndexSettings text;
    if (own) {
      text.stop_words = std::vector<std::string>{"DATE"};
      text.space_chars = DefaultSpaceChars();
      text.space_chars.reset('-');
      text.include_chars = DefaultIncludeChars();
      text.include_chars.set('-');
    }
    Cursor(kDeals)->CreateTable(DealsTable(), text, true);
    cursor_ = Cursor(kDeals, false);
    cursor_->OpenCursor();
    InsertDeal(*cursor_, {.id = 1, .notes = "send e-mail"});
    InsertDeal(*cursor_, {.id = 2, .notes = "mail e"});
    InsertDeal(*cursor_, {.id = 3, .notes = "fig date"});
    for (const TCase& search : cases) {
      SCOPED_TRACE(search.search);
      TFilter* filter =
          cursor_->AddFilter(std::string("TEXTSEARCH('") + search.search + "' IN Notes)");
      cursor_->ActivateFilter(filter);
      EXPECT_EQ(ShownIds(*cursor_), own ? search.own_rules : search.default_rules);
      cursor_->DropFilter(filter);
    }
  }
}

}  // namespace
}  // namespace tessil
