/*
 * Dispatches statements that carry no rows to the executor of their family. Definition and
 * transaction statements return 0; every type not named in the switch goes to the maintenance
 * executor, whose result is the only count returned.
 */
#include "sql/table_statements.h"

#include "sql/alter_table_executor.h"
#include "sql/ddl_executor.h"
#include "sql/maintenance_executor.h"
#include "sql/transaction_executor.h"

namespace tessil {

bool IsTableStatement(TStatementType type) {
  // Relies on the enum's numbering: 5 to 20 covers CreateTable through Commit, leaving Backup and
  // Restore (21 and 22) outside.
  return type >= TStatementType::CreateTable && type <= TStatementType::Commit;
}

uint32_t ExecuteTableStatement(const TDataQuery& query, TDataDirectory& directory,
                               const TExecuteOptions& options) {
  switch (query.type) {
    case TStatementType::CreateTable:
    case TStatementType::CreateIndex:
    case TStatementType::DropIndex:
    case TStatementType::DropTable:
    case TStatementType::RenameTable:
      TDdlExecutor(query, directory, options).Execute();
      return 0;
    case TStatementType::AlterTable:
      TAlterTableExecutor(query, directory, options).Execute();
      return 0;
    case TStatementType::StartTransaction:
    case TStatementType::Rollback:
    case TStatementType::Commit:
      TTransactionExecutor(query, directory).Execute();
      return 0;
    // EmptyTable, OptimizeTable, VerifyTable and the other unlisted types land here.
    default:
      return TMaintenanceExecutor(query, directory, options).Execute();
  }
}

}  // namespace tessil
