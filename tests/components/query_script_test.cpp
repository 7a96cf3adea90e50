// The query's scripts: named parameters turned into markers, several
// statements run in turn, the SQL-changed handling, and what OnQueryError
// decides about a failing statement.
#include <gtest/gtest.h>

#include <functional>

#include "components/query_param_names.h"
#include "consts/error_codes.h"
#include "engine/core/engine_error.h"
#include "framework/data_source.h"
#include "sql/query_statement.h"
#include "tests/components/query_test_support.h"

namespace tessil {
namespace {

TEST(QueryParamNamesTest, MarkersReplaceNamesOutsideQuotesBracketsAndComments) {
  struct TCase {
    std::string text;
    std::string expected_text;
    std::vector<std::string> names;
  };
  // Each ":name" becomes "?", and names are listed in order, repeats included; quoted strings
  // (with '' staying inside them), brackets, and line and block comments are left alone; a quoted
  // name has its doubled quotes collapsed; a bare name runs up to whitespace, symbols included; a
  // lone ":" becomes "?" without a name; and non-ASCII bytes in a name are kept as they are.
  const std::vector<TCase> cases = {
      {"SELECT * FROM t WHERE a = :a AND b = :b_2",
       "SELECT * FROM t WHERE a = ? AND b = ?",
       {"a", "b_2"}},
      {"a = :x OR b = :x", "a = ? OR b = ?", {"x", "x"}},
      {"a = ':p' AND b = \":q\"", "a = ':p' AND b = \":q\"", {}},
      {"a = 'it''s :p' AND c = :c", "a = 'it''s :p' AND c = ?", {"c"}},
      {"[odd :name] = :v", "[odd :name] = ?", {"v"}},
      {"a = 1 -- :gone\n AND b = :kept", "a = 1 -- :gone\n AND b = ?", {"kept"}},
      {"a = /* :gone */ :kept", "a = /* :gone */ ?", {"kept"}},
      {"a = :\"two words\" AND b = :\"say \"\"hi\"\"\"",
       "a = ? AND b = ?",
       {"two words", "say \"hi\""}},
      {"a = :[bracketed name]", "a = ?", {"bracketed name"}},
      {"a = :n$1!@ + 1", "a = ? + 1", {"n$1!@"}},
      {"a = : + 1", "a = ? + 1", {}},
      {"a = :\xc3\xa9t\xc3\xa9", "a = ?", {"\xc3\xa9t\xc3\xa9"}},
  };
  for (const TCase& c : cases) {
    const TNamedStatement named = ReplaceParamNames(c.text);
    EXPECT_EQ(named.text, c.expected_text) << c.text;
    EXPECT_EQ(named.param_names, c.names) << c.text;
  }
}

using QueryScriptTest = QueryTest;

TEST_F(QueryScriptTest, ScriptOpensOnItsLastResultAndAddsUpItsStatements) {
  // ";" separates the statements, and the comment line in between belongs to the second one.
  TTESSILQuery& query = NewQuery(
      "SELECT Id FROM items WHERE Id <= 5;\n"
      "-- the second\n"
      "SELECT Id, Name FROM items WHERE Id > 37");
  int before = 0;
  int after = 0;
  query.BeforeExecute = [&](TTESSILQuery&) { ++before; };
  query.AfterExecute = [&](TTESSILQuery&) { ++after; };
  query.Open();
  // The query opens on the last statement's result, while RowsAffected adds up every statement, 5
  // plus 3, and both events fire once per statement.
  EXPECT_EQ(Ids(query), (std::vector<int32_t>{38, 39, 40}));
  EXPECT_EQ(query.FieldCount(), 2u);
  EXPECT_EQ(query.RowsAffected(), 5 + 3);
  EXPECT_EQ(before, 2);
  EXPECT_EQ(after, 2);
  // The plan is the second statement's.
  const std::string plan = query.Plan().Text();
  EXPECT_NE(plan.find("Id > 37"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Id <= 5"), std::string::npos) << plan;
  EXPECT_NE(plan.find("3 rows affected"), std::string::npos) << plan;
  EXPECT_GE(query.ExecutionTime(), 0.0);
  // Ready to run again from the first statement.
  EXPECT_EQ(query.Text(), "SELECT Id FROM items WHERE Id <= 5");
  query.Close();
  query.Open();
  EXPECT_EQ(query.RecordCount(), 3);
}

TEST_F(QueryScriptTest, EachStatementGetsItsOwnParametersAndEqualNamesKeepTheirValues) {
  TTESSILQuery& query = NewQuery(
      "SELECT Id FROM items WHERE Id < :limit; "
      "SELECT Id FROM items WHERE Id >= :limit AND Score > :score");
  // Before the run the list holds only the first statement's parameter.
  ASSERT_EQ(query.ParamCount(), 1u);
  query.ParamByName("limit").SetAsInteger(36);
  std::vector<size_t> counts;
  // The handler runs once per statement, first with one parameter and then with two; "score"
  // exists only in the second, where it is set to -1.
  query.OnGetParams = [&](TTESSILQuery& sender) {
    counts.push_back(sender.ParamCount());
    if (TParam* score = sender.Params().FindParam("score")) score->SetAsInteger(-1);
  };
  query.Open();
  EXPECT_EQ(counts, (std::vector<size_t>{1, 2}));
  EXPECT_EQ(Ids(query), (std::vector<int32_t>{36, 37, 38, 39, 40}));
  // Ids 1 to 35 are below 36, and 36 to 40 come from the second statement, giving 35 + 5.
  EXPECT_EQ(query.RowsAffected(), 35 + 5);
  // Back on the first statement, the value of "limit" kept.
  ASSERT_EQ(query.ParamCount(), 1u);
  EXPECT_EQ(query.ParamByName("limit").AsInteger(), 36);
}

TEST_F(QueryScriptTest, ChangingTheSqlClosesUnpreparesAndRebuildsTheParameters) {
  // Id = 3 matches one row, and no item has Score -5, so only Id 3 comes back.
  TTESSILQuery& query = NewQuery("SELECT Id FROM items WHERE Id = :id OR Score = :score");
  query.ParamByName("id").SetAsInteger(3);
  query.ParamByName("score").SetAsInteger(-5);
  query.Open();
  EXPECT_TRUE(query.Prepared());
  EXPECT_EQ(Ids(query), (std::vector<int32_t>{3}));

  // Setting new text closes the query and unprepares it, then rebuilds the list by name: "id"
  // keeps 3, "other" is new and null, and "score" is dropped.
  query.SQL().SetText("SELECT Id FROM items WHERE Id = :id OR Id = :other");
  EXPECT_FALSE(query.Active());
  EXPECT_FALSE(query.Prepared());
  ASSERT_EQ(query.ParamCount(), 2u);
  EXPECT_EQ(query.Params()[0].AsInteger(), 3);  // "id" kept its value
  EXPECT_TRUE(query.Params()[1].IsNull());      // "other" is new
  EXPECT_EQ(query.Params().FindParam("score"), nullptr);
  query.ParamByName("other").SetAsInteger(7);
  query.Open();
  EXPECT_EQ(Ids(query), (std::vector<int32_t>{3, 7}));

  // Without ParamCheck the list stays as it is.
  query.SetParamCheck(false);
  query.SQL().SetText("SELECT Id FROM items WHERE Id = :renamed");
  EXPECT_EQ(query.ParamCount(), 2u);
  EXPECT_EQ(query.Text(), "SELECT Id FROM items WHERE Id = ?");

  // Assigning the same lines changes nothing, not even the state.
  query.SQL().SetText("SELECT Id FROM items WHERE Id = 1");
  query.Open();
  TStringList same;
  same.SetText("SELECT Id FROM items WHERE Id = 1");
  query.SetSQL(same);
  EXPECT_TRUE(query.Active());
}

TEST_F(QueryScriptTest, PreparationOutlivesCloseButNotANameChange) {
  TTESSILQuery& query = NewQuery("SELECT Id FROM items");
  query.Prepare();
  // The same statement object survives Open and Close.
  TQueryStatement* statement = query.Statement();
  ASSERT_NE(statement, nullptr);
  query.Open();
  query.Close();
  EXPECT_EQ(query.Statement(), statement);
  // On a closed query a new database name raises nothing but drops the preparation.
  EXPECT_EQ(ErrorOf([&] { query.SetDatabaseName("other"); }), "");
  EXPECT_FALSE(query.Prepared());
  query.SetDatabaseName("db");
  query.Prepare();
  // The database closing lets go of the statement too.
  database->Close();
  EXPECT_FALSE(query.Prepared());
  query.Open();
  EXPECT_EQ(query.RecordCount(), kItemCount);
}

TEST_F(QueryScriptTest, QueryErrorsHaveTheirTexts) {
  // Empty SQL and text with only a comment both report that no statement is available.
  TTESSILQuery& empty = NewQuery();
  EXPECT_EQ(ErrorOf([&] { empty.Open(); }), "No SQL statement available");
  EXPECT_EQ(ErrorOf([&] { empty.ExecSQL(); }), "No SQL statement available");
  EXPECT_EQ(ErrorOf([&] { empty.Prepare(); }), "No SQL statement available");
  TTESSILQuery& comment_only = NewQuery("-- nothing here\n");
  EXPECT_EQ(ErrorOf([&] { comment_only.Prepare(); }), "No SQL statement available");

  // The parameter was never given a type, so Open refuses to run.
  TTESSILQuery& untyped = NewQuery("SELECT Id FROM items WHERE Id = :id");
  EXPECT_EQ(ErrorOf([&] { untyped.Open(); }), "No parameter type for parameter 'id'");

  // While open, the query refuses Prepare, ExecSQL and any change to ReadOnly.
  TTESSILQuery& open = NewQuery("SELECT Id FROM items");
  open.Open();
  EXPECT_EQ(ErrorOf([&] { open.Prepare(); }), "Cannot perform this operation on an open dataset");
  EXPECT_EQ(ErrorOf([&] { open.ExecSQL(); }), "Cannot perform this operation on an open dataset");
  EXPECT_EQ(ErrorOf([&] { open.SetReadOnly(!open.ReadOnly()); }),
            "Cannot perform this operation on an open dataset");

  // A query may not take its own data source as master, either directly or through a detail that
  // follows it.
  TDataSource source;
  source.SetDataSet(&open);
  EXPECT_EQ(ErrorOf([&] { open.SetDataSource(&source); }), "Circular data links are not allowed");
  TTESSILQuery& detail = NewQuery("SELECT Id FROM items WHERE Id = :Id");
  detail.SetDataSource(&source);
  TDataSource detail_source;
  detail_source.SetDataSet(&detail);
  EXPECT_EQ(ErrorOf([&] { open.SetDataSource(&detail_source); }),
            "Circular data links are not allowed");
  open.Close();
}

TEST_F(QueryScriptTest, StatementErrorsCarryTheirPlaceInTheScript) {
  TTESSILQuery& query = NewQuery("SELECT Id FROM items;\n\n  SELECT Id FROM items WHERE");
  try {
    query.Open();
    FAIL() << "the second statement parses";
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_SQLPARSE);
    EXPECT_EQ(error.ErrorLine(), 3u);
  }
  // The failed run leaves the query closed and back on its first statement.
  EXPECT_FALSE(query.Active());
  // The run rewound: the first statement is current again.
  EXPECT_EQ(query.Text(), "SELECT Id FROM items");

  TTESSILQuery& missing = NewQuery("SELECT Id FROM nowhere");
  EXPECT_NE(ErrorOf([&] { missing.Open(); }), "");
  EXPECT_FALSE(missing.Active());
}

TEST_F(QueryScriptTest, QueryErrorHandlerContinuesRetriesOrAbortsTheRun) {
  const std::string script =
      "SELECT Id FROM items WHERE Id = 1; SELECT Id FROM missing; SELECT Id FROM items";
  // Going on reaches the third statement; aborting ends the run silently
  // on what the first gave.
  struct TCase {
    TAbortAction action;
    int rows;
    int after_events;
  };
  // With aaContinue the third statement opens on all 40 rows, and AfterExecute fires three times,
  // the failed statement included; with aaAbort the run ends quietly on the first statement's
  // single row after one event.
  for (const TCase& c :
       {TCase{TAbortAction::aaContinue, kItemCount, 3}, TCase{TAbortAction::aaAbort, 1, 1}}) {
    TTESSILQuery& query = NewQuery(script);
    int errors = 0;
    int after = 0;
    query.OnQueryError = [&](TTESSILQuery&, const std::exception&, TAbortAction& action) {
      ++errors;
      action = c.action;
    };
    query.AfterExecute = [&](TTESSILQuery&) { ++after; };
    query.Open();
    EXPECT_EQ(query.RecordCount(), c.rows);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(after, c.after_events);
  }

  // A run whose only statement failed has no rows to open on.
  TTESSILQuery& lone = NewQuery("SELECT Id FROM missing");
  lone.OnQueryError = [](TTESSILQuery&, const std::exception&, TAbortAction& action) {
    action = TAbortAction::aaContinue;
  };
  EXPECT_EQ(ErrorOf([&] { lone.Open(); }), "Error creating table handle");

  // Retrying runs the failing statement again, here after the handler has
  // made the table it needs.
  TTESSILQuery& query = NewQuery(script);
  int errors = 0;
  // The handler creates the missing table, empty with the items layout, then asks for a retry; the
  // rerun succeeds, no second error comes, and the third statement gives 40 rows.
  query.OnQueryError = [&](TTESSILQuery&, const std::exception& error, TAbortAction& action) {
    ++errors;
    EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos) << error.what();
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*database->DataDirectory());
    cursor->SetTableName("missing");
    cursor->SetOptions({.exclusive = true});
    cursor->CreateTable(ItemsTable());
    action = TAbortAction::aaRetry;
  };
  query.Open();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(query.RecordCount(), kItemCount);
}

TEST_F(QueryScriptTest, HandlersCannotPullTheStatementFromUnderTheRun) {
  // A new script from a handler waits for the run to end.
  TTESSILQuery& query = NewQuery("SELECT Id FROM items WHERE Id < 3; SELECT Id FROM items");
  // The new text waits for the run to end: this run still finishes the old script with 40 rows,
  // and the next Open uses the new text, giving {7}.
  query.BeforeExecute = [](TTESSILQuery& sender) {
    sender.SQL().SetText("SELECT Id FROM items WHERE Id = 7");
  };
  query.Open();
  EXPECT_EQ(query.RecordCount(), kItemCount);
  EXPECT_EQ(query.Text(), "SELECT Id FROM items WHERE Id = 7");
  query.Close();
  query.BeforeExecute = nullptr;
  query.Open();
  EXPECT_EQ(Ids(query), (std::vector<int32_t>{7}));
  query.Close();

  // What would free the statement under way is refused.
  const std::vector<std::function<void(TTESSILQuery&)>> meddlers = {
      [](TTESSILQuery& sender) { sender.SetRequestLive(!sender.RequestLive()); },
      [](TTESSILQuery& sender) { sender.UnPrepare(); },
      [](TTESSILQuery& sender) { sender.SetDatabaseName("elsewhere"); },
      [](TTESSILQuery& sender) { sender.ExecSQL(); },
      [this](TTESSILQuery&) { database->Close(); },
  };
  // Each change made from BeforeExecute, including closing the database, makes ExecSQL raise and
  // leaves the query closed; without the handler the query still opens on its single row.
  for (const auto& meddle : meddlers) {
    query.OnGetParams = nullptr;
    query.BeforeExecute = meddle;
    EXPECT_NE(ErrorOf([&] { query.ExecSQL(); }), "");
    EXPECT_FALSE(query.Active());
    query.BeforeExecute = nullptr;
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
    query.Close();
  }
}

TEST_F(QueryScriptTest, ExecSqlOpensOnASelectAndPassesOtherStatementsThrough) {
  TTESSILQuery& query = NewQuery("SELECT Id FROM items WHERE Id > 30");
  // ExecSQL on a SELECT opens the result, and RowsAffected matches the ten rows, Ids 31 to 40.
  query.ExecSQL();
  EXPECT_TRUE(query.Active());
  EXPECT_EQ(query.RecordCount(), 10);
  EXPECT_EQ(query.RowsAffected(), 10);
  query.Close();

  // Whatever a data change raises or does reaches the caller unchanged.
  TTESSILQuery& change = NewQuery("DELETE FROM items WHERE Id = 1");
  int before = 0;
  change.BeforeExecute = [&](TTESSILQuery&) { ++before; };
  // The DELETE either runs and leaves the query closed or raises the execution code; either way
  // BeforeExecute fires exactly once.
  try {
    change.ExecSQL();
    EXPECT_FALSE(change.Active());
  } catch (const ETESSILEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), TESSIL_SQLEXEC);
  }
  EXPECT_EQ(before, 1);
  EXPECT_FALSE(change.Active());
}

}  // namespace
}  // namespace tessil
