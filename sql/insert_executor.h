// TInsertExecutor: runs one INSERT.
//
// INSERT ... VALUES makes one record: the target's defaults, then each value
// evaluated and converted to its column; it starts no transaction of its
// own (outside one the insert is a single write, inside one it joins it).
//
// INSERT ... SELECT runs the SELECT first, then appends each of its rows,
// the columns assigned to the targets in order, in the statement's
// transaction (TChangeTransaction). The SELECT's result is live (the
// source table's filtered cursor) when it may be and the source is not the
// target; otherwise it is canned, so that the rows read never include the
// rows being added. Progress is the share of the SELECT's rows appended;
// the callback's stop rolls the statement back.
//
// The session remembers the auto-increment value of the last row inserted
// (SELECT @@IDENTITY).
#pragma once

#include <cstdint>
#include <vector>

#include "expr/exp_lexer.h"
#include "sql/select_executor.h"

namespace tessil {

class TChangeTransaction;
class TChangeValues;
class TDataDirectory;
class TDataQuery;

class TInsertExecutor {
 public:
  TInsertExecutor(TDataQuery& query, TDataDirectory& directory, TParseErrorContext context);

  // Returns the rows inserted. Raises TESSIL_SQLPARSE for targets and
  // values that do not fit the table, TESSIL_SQLEXEC for a value that does
  // not convert, and what opening the tables and inserting raise (9729 for
  // a duplicate key, 9732 for a missing required value ...).
  uint32_t Execute(const TExecuteOptions& options);

 private:
  uint32_t InsertValues(TSelectSource& target);
  uint32_t InsertSelect(TSelectSource& target, const TExecuteOptions& options);
  std::unique_ptr<TQueryResult> RunSource(const TExecuteOptions& options);
  // Whether column `i` of the SELECT goes to its target as stored bytes.
  std::vector<bool> PlainCopies(TQueryResult& source, TDataCursor& target,
                                const TChangeValues& values) const;
  void AppendRows(TQueryResult& source, TChangeValues& values, TDataCursor& target,
                  TChangeTransaction& transaction, const TExecuteOptions& options);
  void RememberIdentity(const TDataCursor& target) const;

  TDataQuery& query_;
  TDataDirectory& directory_;
  TParseErrorContext context_;
  TExpressionVerifier verifier_;
};

}  // namespace tessil
