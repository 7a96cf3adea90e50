// Query parameters: every parameter type reaches the statement as its
// engine type with its value, strings are trimmed and long ones become
// memos, positional parameters fill the markers in order.
#include <gtest/gtest.h>

#include "components/tessil_params.h"
#include "consts/data_types.h"
#include "engine/core/date_time.h"
#include "expr/text_forms.h"
#include "framework/field.h"
#include "tests/components/query_test_support.h"

namespace tessil {
namespace {

using QueryParamsTest = QueryTest;

// Checks that each field type maps to a base engine type plus a sub type where one applies; wide
// strings share the plain string type, and ftUnknown has no engine type at all.
TEST(TessilParamsTest, EveryParameterTypeHasItsEngineType) {
  struct TCase {
    TFieldType type;
    std::optional<TEngineParamType> expected;
  };
  const std::vector<TCase> cases = {
      {TFieldType::ftString, TEngineParamType{kTypeString}},
      {TFieldType::ftFixedChar, TEngineParamType{kTypeString, kSubTypeFixedChar}},
      {TFieldType::ftWideString, TEngineParamType{kTypeString}},
      {TFieldType::ftGuid, TEngineParamType{kTypeString, kSubTypeGuid}},
      {TFieldType::ftSmallint, TEngineParamType{kTypeSmallInt}},
      {TFieldType::ftInteger, TEngineParamType{kTypeInteger}},
      {TFieldType::ftAutoInc, TEngineParamType{kTypeInteger, kSubTypeAutoInc}},
      {TFieldType::ftWord, TEngineParamType{kTypeWord}},
      {TFieldType::ftBoolean, TEngineParamType{kTypeBoolean}},
      {TFieldType::ftFloat, TEngineParamType{kTypeFloat}},
      {TFieldType::ftCurrency, TEngineParamType{kTypeFloat, kSubTypeCurrency}},
      {TFieldType::ftBCD, TEngineParamType{kTypeBcd, kSubTypeNone, 4}},
      {TFieldType::ftDate, TEngineParamType{kTypeDate}},
      {TFieldType::ftTime, TEngineParamType{kTypeTime}},
      {TFieldType::ftDateTime, TEngineParamType{kTypeTimestamp}},
      {TFieldType::ftBytes, TEngineParamType{kTypeBytes}},
      {TFieldType::ftVarBytes, TEngineParamType{kTypeVarBytes}},
      {TFieldType::ftLargeint, TEngineParamType{kTypeLargeInt}},
      {TFieldType::ftBlob, TEngineParamType{kTypeBlob}},
      {TFieldType::ftMemo, TEngineParamType{kTypeBlob, kSubTypeMemo}},
      {TFieldType::ftGraphic, TEngineParamType{kTypeBlob, kSubTypeGraphic}},
      {TFieldType::ftUnknown, std::nullopt},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TTESSILParams::EngineType(c.type), c.expected) << FieldTypeName(c.type);
  }
}

// A table with a column of each parameter type: row 1 holds the values,
// row 2 NULLs (which a NULL parameter would find, NULL = NULL being true).
class QueryParamTypesTest : public QueryTest {
 protected:
  // One column: its table definition, the parameter type that searches it, and the value stored in
  // row 1 and then searched for.
  struct TColumn {
    std::string name;
    uint8_t type;
    uint16_t size;
    uint8_t sub_type;
    TFieldType param_type;
    TVariant value;
  };

  // Built fresh on each call; SetUp and the test both walk it in the same order.
  static std::vector<TColumn> Columns() {
    return {
        {"S", kTypeString, 20, 0, TFieldType::ftString, "text"},
        {"FC", kTypeString, 6, kSubTypeFixedChar, TFieldType::ftFixedChar, "ab"},
        {"G", kTypeString, 38, kSubTypeGuid, TFieldType::ftGuid,
         "{0A1B2C3D-0000-1111-2222-333344445555}"},
        {"Sm", kTypeSmallInt, 0, 0, TFieldType::ftSmallint, -123},
        {"I", kTypeInteger, 0, 0, TFieldType::ftInteger, 1234567},
        {"W", kTypeWord, 0, 0, TFieldType::ftWord, 65000},
        {"L", kTypeLargeInt, 0, 0, TFieldType::ftLargeint, int64_t{9'000'000'000'000}},
        {"B", kTypeBoolean, 0, 0, TFieldType::ftBoolean, true},
        {"F", kTypeFloat, 0, 0, TFieldType::ftFloat, 2.5},
        {"Cu", kTypeFloat, 0, kSubTypeCurrency, TFieldType::ftCurrency, 19.99},
        {"Bc", kTypeBcd, 0, 0, TFieldType::ftBCD, "12.3456"},
        {"D", kTypeDate, 0, 0, TFieldType::ftDate, 738000 * double(kMillisecondsPerDay)},
        {"T", kTypeTime, 0, 0, TFieldType::ftTime, 3'723'004.0},
        {"TS", kTypeTimestamp, 0, 0, TFieldType::ftDateTime, 63'000'000'000'000.0},
        {"By", kTypeBytes, 3, 0, TFieldType::ftBytes, std::vector<uint8_t>{1, 2, 3}},
        {"VB", kTypeVarBytes, 8, 0, TFieldType::ftVarBytes, std::vector<uint8_t>{9, 8}},
        {"M", kTypeBlob, 0, kSubTypeMemo, TFieldType::ftMemo, "a memo"},
    };
  }

  void SetUp() override {
    QueryTest::SetUp();
    TTableDefinition definition;
    definition.fields.push_back(MakeField(1, "Id", kTypeInteger));
    for (const TColumn& column : Columns()) {
      // Id is field 1, so the n-th column becomes field n + 1.
      const auto number = static_cast<uint16_t>(definition.fields.size() + 1);
      definition.fields.push_back(
          MakeField(number, column.name, column.type, column.size, column.sub_type));
      // Gives the BCD column four decimal places, as many as the stored "12.3456" has.
      if (column.type == kTypeBcd) definition.fields.back().declared_scale = 4;
    }
    definition.indexes = {MakeIndex("", {1}, true)};
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*database->DataDirectory());
    cursor->SetTableName("kinds");
    // The new table is created with an exclusive cursor, then closed so the dataset can open it.
    cursor->SetOptions({.exclusive = true});
    cursor->CreateTable(definition);
    cursor->CloseCursor();
    // The helper's dataset is pointed at the new table before it opens.
    TTableDataSet& data_set = *ItemsDataSet(false);
    data_set.TableName = "kinds";
    data_set.Open();
    data_set.Append();
    data_set.FieldByName("Id").SetAsInteger(1);
    for (const TColumn& column : Columns())
      data_set.FieldByName(column.name).SetValue(column.value);
    data_set.Post();
    data_set.Append();
    data_set.FieldByName("Id").SetAsInteger(2);
    // Row 2 sets only Id, so every other column of that row is NULL.
    data_set.Post();
    data_set.Close();
  }
};

TEST_F(QueryParamTypesTest, ParameterOfEachTypeFindsItsValue) {
  for (const TColumn& column : Columns()) {
    SCOPED_TRACE(column.name);
    const std::string condition =
        column.type == kTypeBlob ? column.name + " LIKE :v" : column.name + " = :v";
    TTESSILQuery& query = NewQuery("SELECT Id FROM kinds WHERE " + condition);
    query.Params()[0].SetValue(column.value);
    // The parameter type is set beside the value, so the engine receives the column's type.
    query.Params()[0].SetDataType(column.param_type);
    query.Open();
    // Only row 1 matches, since no parameter here is NULL.
    EXPECT_EQ(Ids(query), (std::vector<int32_t>{1}));
    query.Close();
  }
  // Dates and times may be given as their text as well.
  TTESSILQuery& query = NewQuery("SELECT Id FROM kinds WHERE D = :d AND T = :t");
  // Day 738000 is the date stored in D as 738000 * kMillisecondsPerDay.
  query.ParamByName("d").SetAsString(FormatDate(738000));
  query.ParamByName("d").SetDataType(TFieldType::ftDate);
  // 3'723'004 ms is 1 h, 2 min and 3.004 s, which is the text given here.
  query.ParamByName("t").SetAsString("01:02:03.004");
  query.ParamByName("t").SetDataType(TFieldType::ftTime);
  query.Open();
  EXPECT_EQ(Ids(query), (std::vector<int32_t>{1}));
}

TEST_F(QueryParamsTest, ParametersFilterRowsByTheirTypedValues) {
  TTESSILQuery& query = NewQuery(
      "SELECT Id FROM items WHERE Name = :name AND Score >= :score AND Price < :price AND "
      "Active = :active");
  query.ParamByName("name").SetAsString("item3   ");  // trailing blanks go
  query.ParamByName("score").SetAsInteger(0);
  query.ParamByName("price").SetAsFloat(30.0);
  query.ParamByName("active").SetAsBoolean(true);
  query.Open();
  EXPECT_EQ(Ids(query), (std::vector<int32_t>{3}));
  query.Close();
  query.ParamByName("active").SetAsBoolean(false);
  query.ParamByName("price").SetAsFloat(100.0);
  query.Open();
  // The rows named item3 are Ids 3, 20 and 37; the two that are inactive and priced below 100 are
  // 20 and 37.
  EXPECT_EQ(Ids(query), (std::vector<int32_t>{20, 37}));
}

TEST_F(QueryParamsTest, NullEmptyAndLongStringParameters) {
  // Names of 512 and 600 characters: only the memo of 600 is no string.
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*database->DataDirectory());
  cursor->SetTableName("notes");
  cursor->SetOptions({.exclusive = true});
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger),
                       MakeField(2, "Text", kTypeBlob, 0, kSubTypeMemo)};
  definition.indexes = {MakeIndex("", {1}, true)};
  cursor->CreateTable(definition);
  cursor->CloseCursor();
  TTableDataSet& notes = *ItemsDataSet(false);
  notes.TableName = "notes";
  notes.Open();
  const std::vector<std::string> texts = {std::string(512, 'x'), std::string(600, 'y')};
  for (int i = 0; i < 2; ++i) {
    notes.Append();
    notes.FieldByName("Id").SetAsInteger(i + 1);
    notes.FieldByName("Text").SetAsString(texts[i]);
    notes.Post();
  }
  notes.Close();

  TTESSILQuery& query = NewQuery("SELECT Id FROM notes WHERE Text LIKE :v");
  for (int i = 0; i < 2; ++i) {
    // Trailing blanks are trimmed, so each text finds only its own row, whether it travels as a
    // string or as a memo.
    query.Params()[0].SetAsString(texts[i] + "   ");
    query.Open();
    EXPECT_EQ(Ids(query), (std::vector<int32_t>{i + 1})) << texts[i].size();
    query.Close();
  }

  // Strings lose their trailing blanks, except fixed-width ones; NULL, empty
  // and blank strings find nothing.
  TTESSILQuery& names = NewQuery("SELECT Id FROM items WHERE Name = :v");
  struct TCase {
    TVariant value;
    TFieldType type;
    std::vector<int32_t> ids;
  };
  // Only the fixed-width case keeps its blanks, so "item3  " equals no name.
  const std::vector<TCase> cases = {{"item3   ", TFieldType::ftString, {3, 20, 37}},
                                    {"item3   ", TFieldType::ftWideString, {3, 20, 37}},
                                    {"item3  ", TFieldType::ftFixedChar, {}},
                                    {TVariant::Null(), TFieldType::ftString, {}},
                                    {"", TFieldType::ftString, {}},
                                    {"    ", TFieldType::ftString, {}}};
  for (const TCase& c : cases) {
    names.Params()[0].SetValue(c.value);
    names.Params()[0].SetDataType(c.type);
    names.Open();
    EXPECT_EQ(Ids(names), c.ids) << "'" << c.value.AsString() << "' " << FieldTypeName(c.type);
    names.Close();
  }
  // A value that does not fit its type is refused.
  names.Params()[0].SetValue(70000);
  names.Params()[0].SetDataType(TFieldType::ftSmallint);
  // 70000 lies above the smallint maximum of 32767, so Open refuses it.
  EXPECT_EQ(ErrorOf([&] { names.Open(); }), "Invalid value for parameter 'v'");
}

TEST_F(QueryParamsTest, PositionalParametersFillTheMarkersInOrder) {
  TTESSILQuery& query = NewQuery();
  // With ParamCheck off, the SQL is not scanned for parameters; ParamCount stays 0, and the ?
  // markers take hand-added parameters by position.
  query.SetParamCheck(false);
  query.SQL().SetText("SELECT Id FROM items WHERE Id >= ? AND Id <= ?");
  EXPECT_EQ(query.ParamCount(), 0u);
  query.Params().Add("low").SetAsInteger(4);
  query.Params().Add("high").SetAsInteger(6);
  query.Open();
  EXPECT_EQ(Ids(query), (std::vector<int32_t>{4, 5, 6}));
  query.Close();
  // A marker without a parameter is NULL, which no Id equals.
  query.Params().Clear();
  query.Params().Add("low").SetAsInteger(4);
  query.Open();
  // This is the second of the two markers: Id >= 4 and Id <= NULL finds no row.
  EXPECT_TRUE(query.IsEmpty());
}

TEST_F(QueryParamsTest, ParametersAssignedAndCopiedWhole) {
  // The name :a appears twice but is a single parameter.
  TTESSILQuery& query = NewQuery("SELECT Id FROM items WHERE Id = :a OR Id = :a");
  TParams given;
  given.Add("a", TFieldType::ftInteger).SetValue(5);
  given.Add("b", TFieldType::ftString);
  // SetParams replaces the list with the given one whole, including b, which the SQL never uses.
  query.SetParams(given);
  ASSERT_EQ(query.ParamCount(), 2u);
  EXPECT_EQ(query.Params()[1].Name(), "b");
  // A parameter that has been given a value counts as bound.
  EXPECT_TRUE(query.Params()[0].Bound());
  // PSGetParams hands back the parameters with their values and data types.
  const TParams copy = query.PSGetParams();
  ASSERT_EQ(copy.Count(), 2u);
  EXPECT_EQ(copy[0].AsInteger(), 5);
  EXPECT_EQ(copy[1].DataType(), TFieldType::ftString);
}

}  // namespace
}  // namespace tessil
