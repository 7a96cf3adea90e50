// What the DDL tests share: running scripts of statements through the query
// layer (with the step, log and data-lost hooks they may want), catching a
// statement's failure, reading a table's definition through a cursor, and
// writing and counting rows through cursors (the SQL that changes rows is
// not this layer's).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_error.h"
#include "sql/script_splitter.h"
#include "tests/sql/select_test_support.h"

namespace tessil::test {

struct TStatementFailure {
  uint16_t code = 0;
  std::string message;
};

// A script that fails with `code` and a message that holds `message`.
struct TExpectedFailure {
  const char* script;
  uint16_t code;
  const char* message;
};

class DdlTest : public SelectTest {
 protected:
  // Runs each case, then `after_each` when given.
  template <size_t N>
  void ExpectFailures(const TExpectedFailure (&cases)[N],
                      const std::function<void()>& after_each = {}) {
    for (const auto& [script, code, message] : cases) {
      SCOPED_TRACE(script);
      const TStatementFailure failure = Failure(script);
      EXPECT_EQ(failure.code, code) << failure.message;
      EXPECT_THAT(failure.message, ::testing::HasSubstr(message));
      if (after_each) after_each();
    }
  }

  // Runs each statement of `script`; the rows affected of the last.
  uint32_t Exec(const std::string& script, const TExecuteOptions& options = {}) {
    uint32_t rows = 0;
    for (const TScriptStatement& statement : ScriptStatements(script)) {
      TQueryStatement query(folder_object_);
      query.Prepare(statement.text, statement.line, statement.column);
      rows = query.Execute(options)->RowsAffected();
    }
    return rows;
  }

  // The failure of running `script`; code 0 when every statement ran.
  TStatementFailure Failure(const std::string& script, const TExecuteOptions& options = {}) {
    try {
      Exec(script, options);
    } catch (const ETESSILEngineError& error) {
      return {error.ErrorCode(), error.what()};
    }
    return {};
  }

  std::unique_ptr<TDataCursor> OpenTable(const std::string& name) {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
    cursor->SetTableName(name);
    cursor->OpenCursor();
    return cursor;
  }

  TTableDefinition DefinitionOf(const std::string& name) {
    return OpenTable(name)->TableDefinition();
  }

  // Inserts `rows` of text values (nullopt: NULL, and a field left out keeps
  // its default) into table `name`, inside a transaction when one runs.
  void Insert(const std::string& name, const std::vector<TCells>& rows) {
    std::unique_ptr<TDataCursor> cursor = OpenTable(name);
    std::vector<uint8_t> record(cursor->RecordSize());
    for (const TCells& row : rows)
      InsertRow(*cursor, record.data(), row);
  }

  int32_t CountOf(const std::string& name) { return OpenTable(name)->GetTableRecordCount(); }

  // Every row of `name` in primary-index order, as SelectTest writes rows.
  std::vector<std::string> RowsOf(const std::string& name) {
    return Query("SELECT * FROM " + name);
  }
};

}  // namespace tessil::test
