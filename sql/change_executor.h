// TChangeExecutor: runs one UPDATE or DELETE.
//
// The candidate rows come from the SELECT machinery (TSelectExecutor::
// PrepareChangeRows): the WHERE conditions on the target go to its cursor
// as a filter answered by its indexes, the joins of UPDATE ... FROM and of
// DELETE are read for each target row, and what no index answers is
// checked on every candidate row. Each target row is changed (its values
// evaluated against the candidate row, the original row and its joined
// rows) or deleted at most once, however many joined rows it has: the
// first match counts.
//
// The statement runs in its TChangeTransaction: one transaction unless
// COMMIT INTERVAL asks for commits on the way; a failure or a stop asked by
// the progress callback (the share of the target's rows read) rolls back
// what is not committed.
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

class TChangeExecutor {
 public:
  TChangeExecutor(TDataQuery& query, TDataDirectory& directory, TParseErrorContext context);

  // Returns the rows changed or deleted (those that stay after a stop).
  // Raises TESSIL_SQLPARSE for columns and conditions that do not fit the
  // tables, TESSIL_SQLEXEC for a value that does not convert, and what
  // opening the tables and changing records raise (9729 for a duplicate
  // key, 8708 for a record another user changed ...).
  uint32_t Execute(const TExecuteOptions& options);

 private:
  void ChangeRows(TRowProducer& rows, TChangeValues* values, TChangeTransaction& transaction);

  TDataQuery& query_;
  TDataDirectory& directory_;
  TParseErrorContext context_;
  TSelectExecutor select_;
};

}  // namespace tessil
