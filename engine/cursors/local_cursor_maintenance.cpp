// TLocalCursor: keeping the table healthy: emptying it, verifying and
// repairing it, optimizing and upgrading it. The last three are done by
// TTableVerify, TTableOptimize and TTableUpgrade.
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_optimize.h"
#include "engine/cursors/table_upgrade.h"
#include "engine/cursors/table_verify.h"

namespace tessil {

void TLocalCursor::EmptyTableData() {
  CommitBeforeTableOperation();
  RequireExclusiveWritable(true);
  CancelEdit();
  FreeBlobs(true);
  TIndexFile& index = table_->IndexFile();
  // The full-text parameters live in index pages, which go with the rest.
  const TTextIndexParameters parameters = index.ReadTextIndexParameters();
  try {
    table_->EmptyTable();
    index.WriteTextIndexParameters(parameters);
    table_->WriteChanges(
        {.force_data_header = true, .force_blob_header = true, .force_index_header = true});
  } catch (...) {
    table_->AbandonWrite();
    throw;
  }
  RestartOnIndex(IndexNumber());
}

bool TLocalCursor::VerifyTable(const TVerifyOptions& options) {
  CommitBeforeTableOperation();
  RequireClosed();
  if (!Options().exclusive) RaiseError(TESSIL_NEEDEXCLACCESS);
  if (!options.verify_only && Options().read_only) RaiseError(TESSIL_OSEACCES);
  return TTableVerify(*this, options).Run();
}

uint32_t TLocalCursor::OptimizeTable(const std::string& index_name, bool no_backup) {
  CommitBeforeTableOperation();
  RequireClosed();
  RequireExclusiveWritable();
  return TTableOptimize(*this).Run(index_name, no_backup);
}

void TLocalCursor::UpgradeTable() {
  CommitBeforeTableOperation();
  RequireClosed();
  RequireExclusiveWritable();
  TTableUpgrade(*this).Run();
}

}  // namespace tessil
