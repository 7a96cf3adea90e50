// TTableTarget: the table a DDL or maintenance statement works on. It keeps
// the name within the statement's database, answers whether the table
// exists, and makes the cursors that do the work, with the statement's
// progress, step, log and data-lost callbacks installed.
//
// And the errors these statements raise about their own clauses.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/cursors/data_cursor.h"
#include "expr/exp_lexer.h"
#include "sql/select_executor.h"

namespace tessil {

class TDataDirectory;
class TDataQuery;

class TTableTarget {
 public:
  // Raises 11013 (TESSIL_OSEACCES) naming `name` when it holds a folder
  // part ("/" or "\"): these statements work only on the tables of their
  // own database, and a name such as "../x" must not reach another folder.
  TTableTarget(TDataDirectory& directory, std::string name, const TExecuteOptions& options);

  const std::string& Name() const { return name_; }
  TDataDirectory& Directory() const { return directory_; }
  bool Exists() const;

  // A closed cursor on the table. Its progress reaches the statement's;
  // when `stoppable` and that answers false, the operation is stopped by
  // raising TESSIL_SQLEXEC ("... stopped"), which the table operations
  // that allow it (they leave the table as it was) pass on.
  std::unique_ptr<TDataCursor> Cursor(bool exclusive, bool stoppable = false);
  // After an operation the data-lost callback told to stop (which leaves
  // the table as it was): raises TESSIL_SQLEXEC ("... stopped"), so that
  // the statement does not pass for done.
  void RequireNotStopped() const;

 private:
  TDataDirectory& directory_;
  std::string name_;
  const TExecuteOptions& options_;
  bool stopped_ = false;
};

// Raises 11013 naming `name` for a table name with a folder part.
void RequireTableOfDatabase(std::string_view name);

// TESSIL_SQLPARSE with `message` + " in " + the statement's description
// ("ALTER TABLE SQL statement"), at `pos`.
[[noreturn]] void RaiseClauseError(const TDataQuery& query, std::string_view message,
                                   const TSourcePos& pos);
// The checker's message for a column the table does not have.
[[noreturn]] void RaiseUnknownColumn(const TDataQuery& query, std::string_view name,
                                     const TSourcePos& pos);
// TESSIL_SQLEXEC: "SQL execution error - " + `message`.
[[noreturn]] void RaiseExecutionError(std::string_view message);

}  // namespace tessil
