/*
 * Exercises field values on an in-memory dataset holding one appended record with a field of every
 * scalar type: text round trips, numeric and date conversions, the error text each bad value
 * raises, and field events. Errors are compared as messages through ErrorOf. Separate tests cover
 * TVariant conversions, TStringList line handling, and TParams name lookup and value copying.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/bcd_field.h"
#include "framework/boolean_field.h"
#include "framework/currency_field.h"
#include "framework/date_field.h"
#include "framework/params.h"
#include "framework/smallint_field.h"
#include "framework/string_list.h"
#include "framework/time_field.h"
#include "framework/var_bytes_field.h"
#include "framework/word_field.h"
#include "tests/framework/error_text.h"
#include "tests/framework/memory_data_set.h"

namespace tessil {
namespace {

// One record of a field of each scalar type, being inserted.
class FieldValuesTest : public ::testing::Test {
 protected:
  // Append leaves the dataset in insert state, the only kind of state in which the memory dataset
  // lets SetFieldData write.
  void SetUp() override {
    data_set.Open();
    data_set.Append();
  }
  TField& F(const char* name) { return data_set.FieldByName(name); }

  // S holds 8 characters and V 4 bytes; D is a BCD field with size 2.
  TMemoryDataSet data_set{{
      {.name = "S", .data_type = TFieldType::ftString, .size = 8, .field_no = 1},
      {.name = "Small", .data_type = TFieldType::ftSmallint, .field_no = 2},
      {.name = "W", .data_type = TFieldType::ftWord, .field_no = 3},
      {.name = "Big", .data_type = TFieldType::ftLargeint, .field_no = 4},
      {.name = "B", .data_type = TFieldType::ftBoolean, .field_no = 5},
      {.name = "C", .data_type = TFieldType::ftCurrency, .field_no = 6},
      {.name = "D", .data_type = TFieldType::ftBCD, .size = 2, .field_no = 7},
      {.name = "Day", .data_type = TFieldType::ftDate, .field_no = 8},
      {.name = "T", .data_type = TFieldType::ftTime, .field_no = 9},
      {.name = "Stamp", .data_type = TFieldType::ftDateTime, .field_no = 10},
      {.name = "V", .data_type = TFieldType::ftVarBytes, .size = 4, .field_no = 11},
  }};
};

TEST_F(FieldValuesTest, TextRoundTrips) {
  // Each case sets a field with SetAsString, then checks the read-back text and the display text.
  struct Case {
    const char* field;
    std::string text;
    std::string stored;  // AsString afterwards
    std::string display;
  };
  // The cases show S cutting text to its 8 characters, B reading "no" and "T" as words, C showing
  // two decimals, Stamp gaining milliseconds, and V displaying its bytes as hex.
  const Case cases[] = {
      {"S", "abcdefghij", "abcdefgh", "abcdefgh"},
      {"Small", "-32768", "-32768", "-32768"},
      {"W", "65535", "65535", "65535"},
      {"Big", "-9000000000", "-9000000000", "-9000000000"},
      {"B", "no", "False", "False"},
      {"B", "T", "True", "True"},
      {"C", "12.5", "12.5", "12.50"},
      {"D", "-123.45", "-123.45", "-123.45"},
      {"Day", "2024-02-29", "2024-02-29", "2024-02-29"},
      {"T", "13:45:07.250", "13:45:07.250", "13:45:07.250"},
      {"Stamp", "2001-09-09 01:46:40", "2001-09-09 01:46:40.000", "2001-09-09 01:46:40.000"},
      {"V", "xy", "xy", "7879"},
  };
  for (const Case& c : cases) {
    F(c.field).SetAsString(c.text);
    EXPECT_EQ(F(c.field).AsString(), c.stored) << c.field;
    EXPECT_EQ(F(c.field).DisplayText(), c.display) << c.field;
  }
  // Writing S must leave Small at the -32768 it got from the table.
  F("S").SetAsString("");
  EXPECT_TRUE(F("Small").Value().AsInteger() == -32768);
  // An empty string turns a numeric field null rather than zero.
  F("Small").SetAsString("");
  EXPECT_TRUE(F("Small").IsNull());
  EXPECT_TRUE(F("Small").Value().IsNull());
}

TEST_F(FieldValuesTest, ConversionsAndTheirErrors) {
  F("Small").SetAsFloat(41.6);
  // 41.6 rounds to 42, not down to 41.
  EXPECT_EQ(F("Small").AsInteger(), 42);
  F("Day").SetAsString("2000-01-01");
  // One hour is 3,600,000 added to the date-time value, so its unit is the millisecond here.
  F("T").SetAsDateTime(F("Day").AsDateTime() + 3'600'000.0);  // the time of day only
  EXPECT_EQ(F("T").AsString(), "01:00:00.000");
  // An integer variant stored as text in the string field still reads back as an integer.
  F("S").SetValue(TVariant(int64_t{77}));
  EXPECT_EQ(F("S").AsInteger(), 77);
  struct Case {
    std::function<void()> action;
    const char* error;
  };
  // Range errors: 40000 exceeds a smallint and -1 is below a word's zero; 2023 is no leap year, so
  // February 30 is rejected; 1e300 is far outside any date.
  const Case cases[] = {
      {[&] { F("Small").SetAsInteger(40000); }, "Value out of range for field 'Small': 40000"},
      {[&] { F("W").SetAsInteger(-1); }, "Value out of range for field 'W': -1"},
      {[&] { F("Small").SetAsString("12x"); }, "Invalid value for field 'Small': '12x'"},
      {[&] { F("B").SetAsString("maybe"); }, "Invalid value for field 'B': 'maybe'"},
      {[&] { F("D").SetAsString("1.2.3"); }, "Invalid value for field 'D': '1.2.3'"},
      {[&] { F("Day").SetAsString("2023-02-30"); }, "Invalid value for field 'Day': '2023-02-30'"},
      {[&] { F("B").SetAsFloat(1.5); }, "Cannot access field 'B' as type Float"},
      {[&] { F("S").SetAsString("abc"), void(F("S").AsInteger()); },
       "Invalid value for field 'S': 'abc'"},
      {[&] { F("Day").AsBytes(); }, "Cannot access field 'Day' as type Bytes"},
      {[&] { F("Day").SetAsDateTime(1e300); }, "Invalid value for field 'Day': '1e+300'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf(c.action), c.error);
}

TEST_F(FieldValuesTest, ValidateChangeAndGetTextEvents) {
  std::vector<std::string> seen;
  F("S").OnValidate = [&](TField& field) { seen.push_back("validate " + field.FieldName()); };
  F("S").OnChange = [&](TField& field) { seen.push_back("change " + field.AsString()); };
  // The handler changes display text only, so Text stays "hi" below.
  F("S").OnGetText = [](TField&, std::string& text, bool display) {
    if (display) text = "<" + text + ">";
  };
  F("S").SetAsString("hi");
  EXPECT_EQ(seen, (std::vector<std::string>{"change hi"}));  // the dataset runs OnValidate
  EXPECT_EQ(F("S").DisplayText(), "<hi>");
  EXPECT_EQ(F("S").Text(), "hi");
  F("S").SetReadOnly(true);
  EXPECT_EQ(ErrorOf([&] { F("S").SetAsString("x"); }), "Field 'S' cannot be modified");
  F("S").SetDisplayLabel("Label");
  EXPECT_EQ(F("S").DisplayLabel(), "Label");
}

TEST(VariantTest, Conversions) {
  EXPECT_EQ(TVariant("42").AsInteger(), 42);
  EXPECT_EQ(TVariant("2.5").AsFloat(), 2.5);
  EXPECT_EQ(TVariant(2.5).AsString(), "2.5");
  EXPECT_TRUE(TVariant("true").AsBoolean());
  EXPECT_FALSE(TVariant(int64_t{0}).AsBoolean());
  EXPECT_EQ(TVariant(true).AsInteger(), 1);
  // Integer 3 and float 3.0 compare equal by value, while Null equals nothing, not even zero.
  EXPECT_TRUE(TVariant(int64_t{3}) == TVariant(3.0));
  EXPECT_FALSE(TVariant::Null() == TVariant(int64_t{0}));
  EXPECT_TRUE(TVariant::Null().IsNull());
  EXPECT_TRUE(TVariant().IsUnassigned());
  EXPECT_EQ(TVariant(std::vector<TVariant>{1, "a"}).Elements().size(), 2u);
  // A single value counts as an array of one element.
  EXPECT_EQ(TVariant(7).Elements().size(), 1u);
  // Numbers that no 64-bit integer holds do not convert either.
  for (const TVariant& bad : {TVariant("x1"), TVariant::Null(), TVariant(std::vector<TVariant>{}),
                              TVariant(1e20), TVariant(-1e19), TVariant(std::nan(""))})
    EXPECT_EQ(ErrorOf([&] { bad.AsInteger(); }), "Invalid variant type conversion");
}

TEST(StringListTest, LinesAndChanges) {
  TStringList list;
  int changes = 0;
  list.OnChange = [&changes](TStringList&) { ++changes; };
  // Lines break at CRLF, a lone CR or a lone LF; the empty fourth line is kept.
  list.SetText("SELECT *\r\nFROM t\rWHERE a = 1\n\nlast");
  EXPECT_EQ(list.Lines(),
            (std::vector<std::string>{"SELECT *", "FROM t", "WHERE a = 1", "", "last"}));
  // Text joins with LF and ends with one, so it differs from the input yet splits back into the
  // same lines.
  EXPECT_EQ(list.Text(), "SELECT *\nFROM t\nWHERE a = 1\n\nlast\n");
  // IndexOf ignores letter case.
  EXPECT_EQ(list.IndexOf("from T"), 1);
  TStringList same;
  same.SetText(list.Text());
  list.Assign(same);  // no change
  // Only SetText fired OnChange; assigning equal lines fires nothing.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ErrorOf([&] { list.LoadFromFile("/nonexistent/sql.txt"); }),
            "Cannot open file '/nonexistent/sql.txt'");
}

TEST(ParamsTest, NamesValuesAndTypes) {
  TParams params;
  params.Add("Id");
  params.Add("name", TFieldType::ftString);
  // A second parameter differing from "Id" only in case is accepted; ParamByName below finds the
  // first.
  params.Add("id");
  params.ParamByName("ID").SetValue(int64_t{5});
  // Setting an int64 value types the untyped parameter as an integer and binds it.
  EXPECT_EQ(params[0].DataType(), TFieldType::ftInteger);
  EXPECT_TRUE(params[0].Bound());
  EXPECT_TRUE(params[2].IsNull());  // the first of the name was found
  EXPECT_EQ(ErrorOf([&] { params.ParamByName("x"); }), "Parameter 'x' not found");
  TParams other;
  other.Add("NAME").SetAsString("Ann");
  // Values are copied by name without regard to case; "NAME" fills "name".
  params.AssignValues(other);
  EXPECT_EQ(params[1].AsString(), "Ann");
  EXPECT_EQ(params[0].AsInteger(), 5);  // not in `other`: kept
}

}  // namespace
}  // namespace tessil
