/*
 * Runs the transaction statements on the statement's TDataDirectory, first checking whether a
 * transaction is in progress. START TRANSACTION checks each listed table name for a folder part
 * before starting anything, so a rejected name leaves no transaction open.
 */
#include "sql/transaction_executor.h"

#include "engine/tables/data_directory.h"
#include "sql/table_target.h"

namespace tessil {

void TTransactionExecutor::Execute() {
  const TTransactionStatement& transaction = query_.transaction;
  switch (query_.type) {
    case TStatementType::StartTransaction:
      RequireTransaction(false);
      for (const std::string& table : transaction.tables)
        RequireTableOfDatabase(table);
      // An empty table list starts the transaction with no tables named.
      if (transaction.tables.empty()) return directory_.StartTransaction();
      return directory_.StartTransaction(transaction.tables);
    case TStatementType::Rollback:
      RequireTransaction(true);
      return directory_.Rollback();
    default:
      RequireTransaction(true);
      return directory_.Commit(transaction.flush, true);
  }
}

void TTransactionExecutor::RequireTransaction(bool active) const {
  if (directory_.InTransaction() == active) return;
  const std::string database = directory_.DatabaseName() + " database";
  RaiseExecutionError(active ? "No transaction in progress for " + database
                             : "Transaction already in progress for " + database);
}

}  // namespace tessil
