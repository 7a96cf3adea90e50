// TTransactionExecutor: runs START TRANSACTION [WITH tables], COMMIT
// [FLUSH] and ROLLBACK on the statement's database.
#pragma once

#include "sql/data_query.h"

namespace tessil {

class TDataDirectory;

class TTransactionExecutor {
 public:
  TTransactionExecutor(const TDataQuery& query, TDataDirectory& directory)
      : query_(query), directory_(directory) {}

  // Raises TESSIL_SQLEXEC with "Transaction already in progress for D
  // database" (START) or "No transaction in progress for D database"
  // (COMMIT, ROLLBACK), D the database's name; 11013 for a listed table
  // with a folder part; and what starting and committing raise (10229 when
  // the transaction locks cannot be had).
  void Execute();

 private:
  void RequireTransaction(bool active) const;

  const TDataQuery& query_;
  TDataDirectory& directory_;
};

}  // namespace tessil
