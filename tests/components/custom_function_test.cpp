// Custom SQL functions declared on the engine component: called from SQL
// (WHERE beside an index-answered condition, the select list) and from
// dataset filters, their arguments and results converted, and the errors of
// declaring, checking and computing them.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "component_test_support.h"
#include "consts/component_messages.h"
#include "consts/error_codes.h"
#include "engine/storage/record_values.h"
#include "sql/query_statement.h"

namespace tessil {
namespace {

using enum TFieldType;

// Declares ten functions on the engine component before each test and sends every call to Compute,
// which counts calls by name so a test can bound how often SQL or a filter ran a function; the
// ANSWER functions return whatever the test last put in answer.
class CustomFunctionTest : public ComponentTest {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    // Result tables go to the session's private folder: not the current one.
    session->SetPrivateDir(private_folder.Path());
    Declare("TWICE", ftInteger, {ftInteger});
    Declare("BAND", ftString, {ftSmallint});
    Declare("ECHO", ftString, {ftString, ftInteger, ftDate, ftString});
    Declare("ANSWER_INT", ftInteger, {});
    Declare("ANSWER_STR", ftString, {});
    Declare("ANSWER_DATE", ftDate, {});
    Declare("ANSWER_BOOL", ftBoolean, {});
    Declare("ANSWER_BCD", ftBCD, {});
    Declare("ANSWER_MEMO", ftMemo, {});
    Declare("FAIL", ftInteger, {ftInteger});
    // The handler is installed after the declarations. The tests call it from SQL in lower case as
    // well, so Compute's comparisons rely on the name arriving in its declared spelling.
    Engine().OnCustomFunction = [this](TTESSILEngine&, const std::string& name, TParams& params,
                                       TVariant& result) { Compute(name, params, result); };
  }

  static TTESSILEngine& Engine() { return TTESSILEngine::Instance(); }

  // Adds one function to the engine's collection and returns it so that a test can change it
  // further. Parameter types are added in the order given, which is the order of the arguments.
  static TTESSILFunction& Declare(const std::string& name, TFieldType result,
                                  const std::vector<TFieldType>& params) {
    TTESSILFunction& function = Engine().Functions().Add();
    function.SetName(name);
    function.SetResultType(result);
    for (TFieldType type : params)
      function.Params().Add(type);
    return function;
  }

  // Each branch sets result on its own. For a NULL argument TWICE leaves result unassigned. FAIL
  // throws only after its call is counted, so calls includes failed calls.
  void Compute(const std::string& name, TParams& params, TVariant& result) {
    ++calls[name];
    if (name == "TWICE" && !params[0].IsNull()) result = params[0].AsInteger() * 2;
    if (name == "BAND") result = params[0].AsInteger() >= 50 ? "high" : "low";
    if (name == "ECHO") {
      for (size_t i = 0; i < params.Count(); ++i)
        echoed.push_back(Describe(params[i]));
      result = "echo";
    }
    if (name.starts_with("ANSWER")) result = answer;
    if (name == "FAIL") throw std::runtime_error("lookup failed");
  }

  // Formats one argument as name, type and value. For example, Id of record 3 passed as the second
  // argument reads "items_Id_2:Integer:3".
  static std::string Describe(const TParam& param) {
    return param.Name() + ":" + FieldTypeName(param.DataType()) + ":" +
           (param.IsNull() ? "NULL" : param.AsString());
  }

  // Prepares and executes text against the database directory. It then walks the result cursor
  // from its start, and each row becomes its columns' text joined by "|". A zero from
  // GetNextRecord means a record was read.
  std::vector<std::string> Query(const std::string& text) {
    TQueryStatement statement(database->DataDirectory());
    statement.Prepare(text, 1, 1);
    std::unique_ptr<TQueryResult> result = statement.Execute();
    TDataCursor& cursor = result->Cursor();
    std::vector<std::string> rows;
    // One buffer of the cursor's record size is reused for every row.
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.MoveToBeginning();
    while (cursor.GetNextRecord(record.data()) == 0) {
      std::string row;
      for (const TResultColumn& column : result->Columns()) {
        if (!row.empty()) row += "|";
        row += CellText(cursor, column.field, record.data());
      }
      rows.push_back(row);
    }
    return rows;
  }

  // A cell as text; a BLOB's contents read through the cursor.
  static std::string CellText(TDataCursor& cursor, uint32_t field, uint8_t* record) {
    const TFieldDefinition& definition = cursor.Field(field);
    // Fields that are not BLOBs, and BLOBs that are NULL, print through FieldValueText, with
    // "NULL" when it gives no value.
    if (!definition.IsBlob() || IsFieldNull(definition, record)) {
      return FieldValueText(definition, record).value_or("NULL");
    }
    // The value returned by OpenBlob serves as the length to read. CloseBlob follows the read, so
    // the cursor keeps no value open between cells.
    std::string text(
        static_cast<size_t>(cursor.OpenBlob(field, record, false, TBlobOpenMode::kRead, false)),
        '\0');
    cursor.ReadBlob(field, record, false, static_cast<uint32_t>(text.size()),
                    reinterpret_cast<uint8_t*>(text.data()), 0);
    cursor.CloseBlob(field, record, false);
    return text.substr(0, text.find('\0'));
  }

  // The engine error of running `text`: its code and detail.
  std::pair<uint16_t, std::string> QueryError(const std::string& text) {
    // Gives {0, ""} when the statement runs without an engine error. Exceptions of other types
    // pass through to the test.
    try {
      Query(text);
    } catch (const ETESSILEngineError& error) {
      return {error.ErrorCode(), error.ErrorDetail()};
    }
    return {0, ""};
  }

  TTempFolder private_folder;
  // Calls per function name. The tests read it to show that an index narrowed the records before
  // the function ran.
  std::map<std::string, int> calls;
  // One Describe string per ECHO argument, appended across calls in argument order.
  std::vector<std::string> echoed;
  // The value every ANSWER function returns. A default TVariant stands for a result left
  // unassigned.
  TVariant answer;
};

TEST_F(CustomFunctionTest, WhereAndSelectListBesideAnIndexedRange) {
  const std::vector<TItem> items = SampleItems(60);
  CreateItems(items);
  std::vector<std::string> expected;
  for (const TItem& item : items) {
    // Mirrors the WHERE clause. For example, Id 13 has score 481 % 101 = 77, which is at least 50,
    // so the row "13|26|high" is expected.
    if (item.id < 10 || item.id > 30 || item.score < 50) continue;
    expected.push_back(std::to_string(item.id) + "|" + std::to_string(item.id * 2) + "|high");
  }
  // Guards against an empty expectation, which a query returning no rows would also meet.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Query("SELECT Id, twice(Id), BAND(Score) FROM items "
                  "WHERE Id BETWEEN 10 AND 30 AND BAND(Score) = 'high' ORDER BY Id"),
            expected);
  // The index answered the range: the WHERE clause called the function for
  // its 21 records only, the select list for the rows it kept.
  EXPECT_LE(calls["BAND"], 21 + int(expected.size()));
  // The function's own condition works without the range too, and on
  // another function's result.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM items WHERE TWICE(TWICE(Id)) = 100"),
            std::vector<std::string>{"1"});
}

// Among ids 5 to 40 the filter keeps scores above 50, because TWICE(Score) > 100 is strict, unlike
// BAND's 50 or more.
TEST_F(CustomFunctionTest, DatasetFilterBesideAnIndexedRange) {
  const std::vector<TItem> items = SampleItems(60);
  CreateItems(items);
  std::vector<int32_t> expected;
  for (const TItem& item : items) {
    if (item.id >= 5 && item.id <= 40 && item.score * 2 > 100) expected.push_back(item.id);
  }
  TTableDataSet& data_set = *ItemsDataSet();
  data_set.SetFilterText("Id >= 5 AND Id <= 40 AND TWICE(Score) > 100");
  data_set.SetFiltered(true);
  EXPECT_EQ(Ids(data_set), expected);
  // The index answered the range: the function ran on its 36 records only.
  EXPECT_LE(calls["TWICE"], 36);
  // Changing the text while the dataset is filtered applies the new filter. Ids 1 to 3 have scores
  // 37, 74 and 10, so ids 1 and 3 remain.
  data_set.SetFilterText("BAND(Score) = 'low' AND Id < 4");
  std::vector<int32_t> low;
  for (const TItem& item : items) {
    if (item.id < 4 && item.score < 50) low.push_back(item.id);
  }
  EXPECT_EQ(Ids(data_set), low);
}

TEST_F(CustomFunctionTest, ArgumentsArriveAsNamedParameters) {
  CreateItems(SampleItems(5));
  // Columns are named by their source table, written with it or not.
  EXPECT_EQ(Query("SELECT ECHO(Name, items.Id, Born, 'x  ') FROM items WHERE Id = 3"),
            std::vector<std::string>{"echo"});
  // Column arguments are named table, column and position; the literal is named Param and its
  // position. The trailing spaces of 'x  ' are gone, and Born, never set by AppendItem, arrives as
  // NULL.
  const std::vector<std::string> expected = {"items_Name_1:String:item3", "items_Id_2:Integer:3",
                                             "items_Born_3:Date:NULL", "Param_4:String:x"};
  EXPECT_EQ(echoed, expected);
  // A date travels as its day number.
  echoed.clear();
  Query("SELECT ECHO('', 1, CAST('2004-02-29' AS DATE), NULL) FROM items WHERE Id = 3");
  // The size is checked first, so that the indexing below stays within echoed.
  ASSERT_EQ(echoed.size(), 4u);
  EXPECT_EQ(echoed[0], "Param_1:String:NULL");  // an empty text is no value
  EXPECT_EQ(echoed[2], "Param_3:Date:731640");
}

TEST_F(CustomFunctionTest, ResultsConvertToTheDeclaredType) {
  CreateItems(SampleItems(1));
  struct TCase {
    const char* function;
    TVariant answer;
    const char* shown;
  };
  // 5,000,000,000 does not fit a 32-bit Integer result, and the case expects NULL for it.
  const TCase cases[] = {
      {"ANSWER_INT", TVariant(int64_t{42}), "42"},
      {"ANSWER_INT", TVariant("17"), "17"},     // text that reads as a number
      {"ANSWER_INT", TVariant("17x"), "NULL"},  // text that does not
      {"ANSWER_INT", TVariant(int64_t{5'000'000'000}), "NULL"},
      {"ANSWER_INT", TVariant(), "NULL"},  // left unassigned
      {"ANSWER_INT", TVariant::Null(), "NULL"},
      {"ANSWER_INT", TVariant(true), "1"},
      {"ANSWER_STR", TVariant(int64_t{12}), "12"},
      {"ANSWER_STR", TVariant("text"), "text"},
      {"ANSWER_DATE", TVariant("2004-02-29"), "2004-02-29"},
      {"ANSWER_DATE", TVariant(int64_t{731'640}), "2004-02-29"},  // its day number
      {"ANSWER_DATE", TVariant(int64_t{0}), "NULL"},              // no such day
      {"ANSWER_BOOL", TVariant(false), "False"},
      {"ANSWER_BCD", TVariant(2.5), "2.5000"},
      {"ANSWER_MEMO", TVariant("a memo"), "a memo"},
      {"ANSWER_MEMO", TVariant(int64_t{5}), "NULL"},  // a BLOB takes text or bytes only
  };
  // items holds one record, so each query yields exactly one row showing the converted answer.
  for (const TCase& c : cases) {
    answer = c.answer;
    EXPECT_EQ(Query(std::string("SELECT ") + c.function + "() FROM items"),
              std::vector<std::string>{c.shown})
        << c.function << " answering " << c.answer.AsString();
  }
}

TEST_F(CustomFunctionTest, WithoutAHandlerEveryCallIsNull) {
  CreateItems(SampleItems(2));
  Engine().OnCustomFunction = nullptr;
  // One NULL appears per record, two here.
  EXPECT_EQ(Query("SELECT TWICE(Id) FROM items"), (std::vector<std::string>{"NULL", "NULL"}));
}

TEST_F(CustomFunctionTest, AHandlerThatFailsFailsTheStatementAndTheFilter) {
  CreateItems(SampleItems(5));
  // The handler's std::runtime_error reaches the caller of Query as thrown.
  EXPECT_THROW(Query("SELECT Id FROM items WHERE FAIL(Id) = 1"), std::runtime_error);
  TTableDataSet& data_set = *ItemsDataSet();
  data_set.SetFilterText("FAIL(Id) = 1");
  try {
    // The filter is installed at SetFiltered, so the handler's failure surfaces from this call.
    data_set.SetFiltered(true);
    ADD_FAILURE() << "the filter hid the failure";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("lookup failed"), std::string::npos) << error.what();
  }
  // Nothing was left locked or half installed.
  data_set.SetFilterText("");
  data_set.SetFiltered(false);
  EXPECT_EQ(Ids(data_set).size(), 5u);
  // TWICE(Id) > 4 holds for ids 3, 4 and 5, hence the count "3". The edit and post below show that
  // the table is still writable.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM items WHERE TWICE(Id) > 4"), std::vector<std::string>{"3"});
  data_set.Edit();
  data_set.FieldByName("Score").SetAsInteger(1);
  data_set.Post();
}

TEST_F(CustomFunctionTest, ArgumentsOfTheWrongTypeAreRefused) {
  CreateItems(SampleItems(2));
  const auto [code, detail] = QueryError("SELECT TWICE(Born) FROM items");
  EXPECT_EQ(code, TESSIL_SQLPARSE);
  EXPECT_NE(detail.find("expression but instead found Born"), std::string::npos) << detail;
  // Passing more arguments than were declared is refused at parsing as well.
  EXPECT_EQ(QueryError("SELECT TWICE(Id, Id) FROM items").first, TESSIL_SQLPARSE);
  TTableDataSet& data_set = *ItemsDataSet();
  // In a dataset filter the same type mismatch reports TESSIL_INVALIDFILTER rather than a parse
  // error.
  data_set.SetFilterText("TWICE(Born) > 2");
  try {
    data_set.SetFiltered(true);
    ADD_FAILURE() << "a Date reached an Integer parameter";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_INVALIDFILTER);
  }
}

TEST_F(CustomFunctionTest, DeclarationsTheEngineRefusesToStartWith) {
  struct TCase {
    const char* name;
    TFieldType result;
    std::vector<TFieldType> params;
    std::string message;
  };
  const std::vector<TCase> cases = {
      {"NORESULT", ftUnknown, {}, "No function result type for function 'NORESULT'"},
      {"BADPARAM",
       ftInteger,
       {ftInteger, ftUnknown},
       "Function parameter data type missing for function 'BADPARAM'"},
      {"Upper",
       ftString,
       {ftString},
       "Function name 'Upper' is already the name of a built-in function or keyword"},
      {"null",
       ftInteger,
       {},
       "Function name 'null' is already the name of a built-in function or keyword"},
      {"WIDE", ftInteger, std::vector<TFieldType>(65, ftInteger),
       "Too many parameters for function 'WIDE' (at most 64)"},
  };
  for (const TCase& c : cases) {
    // Clearing the collection first leaves only this case's declaration to be checked.
    Engine().Functions().Clear();
    Declare(c.name, c.result, c.params);
    try {
      // Activating the engine checks the declarations. A refused start throws with the message and
      // leaves the engine inactive.
      Engine().SetActive(true);
      ADD_FAILURE() << c.name << " started";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_FALSE(Engine().Active()) << c.name;
  }
  Engine().Functions().Clear();
  // With 1024 declarations the engine refuses to start; after one is deleted, 1023 are accepted.
  for (int i = 0; i < 1024; ++i)
    Declare("F" + std::to_string(i), ftInteger, {});
  EXPECT_THROW(Engine().SetActive(true), EDatabaseError);
  Engine().Functions().Delete(0);
  Engine().SetActive(true);
  EXPECT_TRUE(Engine().Active());
}

TEST_F(CustomFunctionTest, DeclarationsChangeOnlyWhileTheEngineIsInactive) {
  // Item 0 is TWICE, the first function declared in SetUp.
  TTESSILFunction& twice = Engine().Functions()[0];
  Engine().SetActive(true);
  TTESSILFunctions other;
  const std::vector<std::function<void()>> changes = {
      [&] { twice.SetResultType(ftFloat); },  [&] { twice.SetName("THRICE"); },
      [&] { twice.Params().Add(ftInteger); }, [&] { twice.Params()[0].SetDataType(ftFloat); },
      [&] { Engine().Functions().Add(); },    [&] { Engine().Functions().Clear(); },
      [&] { Engine().SetFunctions(other); },
  };
  // Every change must throw kEngineActive while the engine runs, whether it edits an item, its
  // parameters or the whole collection.
  for (size_t i = 0; i < changes.size(); ++i) {
    try {
      changes[i]();
      ADD_FAILURE() << "change " << i << " went through";
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), kEngineActive);
    }
  }
  // The refused change left the declared type as it was.
  EXPECT_EQ(twice.ResultType(), ftInteger);
  Engine().SetActive(false);
  // Once the engine is inactive, the same change goes through.
  twice.SetResultType(ftFloat);
  EXPECT_EQ(twice.ResultType(), ftFloat);
}

TEST_F(CustomFunctionTest, ItemsOfOneNameStandForTheFirstAndAssignCopies) {
  TTESSILFunctions functions;
  TTESSILFunction& first = functions.Add();
  first.SetName("Same");
  first.SetResultType(ftInteger);
  TTESSILFunction& second = functions.Add();
  // A name that matches an earlier item apart from case makes this item stand for that one. Name
  // and result-type changes therefore reach the first item, while DisplayName keeps this item's
  // own spelling.
  second.SetName("same");  // its own name: it had none
  EXPECT_EQ(second.Name(), "Same");
  second.SetResultType(ftString);
  EXPECT_EQ(first.ResultType(), ftString);
  EXPECT_EQ(second.DisplayName(), "same");
  EXPECT_EQ(functions.FindFunction("SAME"), &first);

  TTESSILFunction copy;
  // Assign takes the name and the result type from the item it is given.
  copy.Assign(first);
  EXPECT_EQ(copy.Name(), "Same");
  EXPECT_EQ(copy.ResultType(), ftString);

  functions[1].Params().Add(ftDate);
  // SetFunctions copies the collection: clearing the source afterwards leaves the engine with both
  // items, the Date parameter and the second item's own name.
  Engine().SetFunctions(functions);
  functions.Clear();
  ASSERT_EQ(Engine().Functions().Count(), 2u);
  EXPECT_EQ(Engine().Functions()[1].Params()[0].DataType(), ftDate);
  EXPECT_EQ(Engine().Functions()[1].OwnName(), "same");
}

}  // namespace
}  // namespace tessil
