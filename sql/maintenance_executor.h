// TMaintenanceExecutor: runs the statements that keep a table healthy or
// move its records in and out: EMPTY, OPTIMIZE, VERIFY, REPAIR, UPGRADE,
// EXPORT and IMPORT TABLE, each mapped onto its cursor operation, with
// IF EXISTS making a missing table a no-op. The file of EXPORT and IMPORT
// is a path by design, taken as given (relative to the process's current
// folder). Without COLUMNS every field of the table takes part.
#pragma once

#include <cstdint>

#include "sql/data_query.h"
#include "sql/table_target.h"

namespace tessil {

class TMaintenanceExecutor {
 public:
  TMaintenanceExecutor(const TDataQuery& query, TDataDirectory& directory,
                       const TExecuteOptions& options)
      : query_(query), target_(directory, query.table.table_name, options) {}

  // Returns the rows affected: the records removed by EMPTY, copied by
  // OPTIMIZE, written by EXPORT, read by IMPORT; 0 for the others (VERIFY
  // and REPAIR report what they find through the log). Raises what the
  // operations raise.
  uint32_t Execute();

 private:
  uint32_t Empty();
  uint32_t Transfer();
  TTextTransferOptions TransferOptions(const TDataCursor& cursor) const;

  const TDataQuery& query_;
  TTableTarget target_;
};

}  // namespace tessil
