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

}  // namespace
}  // namespace tessil
