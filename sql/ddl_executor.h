// TDdlExecutor: runs the statements that make, name and remove tables and
// indexes: CREATE TABLE, CREATE INDEX, DROP INDEX, DROP TABLE and RENAME
// TABLE, each mapped onto its cursor operation. IF NOT EXISTS makes CREATE
// a no-op when the table (CREATE INDEX: the index) exists; IF EXISTS makes
// the others a no-op when the table (DROP INDEX: also the index) is
// missing.
#pragma once

#include "sql/data_query.h"
#include "sql/table_target.h"

namespace tessil {

class TDdlExecutor {
 public:
  TDdlExecutor(const TDataQuery& query, TDataDirectory& directory, const TExecuteOptions& options)
      : query_(query), target_(directory, query.table.table_name, options) {}

  // Raises what the table operations raise (13060 for a table that exists,
  // 11010 for one that is missing, 10027 for an index that exists, the
  // definition checks of the table layer), TESSIL_SQLPARSE for a clause
  // naming a column that is not there, and 11013 for a name with a folder
  // part.
  void Execute();

 private:
  void CreateTable();
  void CreateIndex();
  void DropIndex();
  void RenameTable();
  // Whether the open cursor's table has a secondary index `name`.
  static bool HasIndex(const TDataCursor& cursor, const std::string& name);

  const TDataQuery& query_;
  TTableTarget target_;
};

}  // namespace tessil
