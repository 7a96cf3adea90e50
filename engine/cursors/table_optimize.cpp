/*
 * Runs an optimize. Under an exclusive open, the cursor switches to the chosen index and reads its
 * record count, then the table is copied in that order into a uniquely named temporary table in
 * the same folder. After the open ends, the copy's journal is deleted and the copy replaces the
 * table.
 */
#include "engine/cursors/table_optimize.h"

#include "engine/core/data_engine.h"
#include "engine/cursors/exclusive_open.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_copier.h"
#include "engine/cursors/table_replacement.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/table_file_names.h"

namespace tessil {

uint32_t TTableOptimize::Run(const std::string& index_name, bool no_backup) {
  TDataDirectory& folder = cursor_.Directory();
  const std::string temporary = folder.UniqueTemporaryTableName();
  uint32_t copied = 0;
  {
    TExclusiveOpen open(cursor_);
    cursor_.SwitchIndex(index_name);
    // A negative record count becomes zero before the unsigned cast, and this pre-copy count is
    // what Run returns.
    copied = uint32_t(std::max(cursor_.GetRecordCount(), 0));
    TTableCopier(cursor_, cursor_.Table()).CopyTo({}, temporary, true);
  }
  // The copy's writes have all ended: its journal would meet the table's
  // under the table's name.
  TDataEngine::Instance().DeleteSharedFile(
      TableFileName(folder.Folder(), temporary, TTableFileKind::kJournal), folder.InMemory());
  ReplaceTable(folder, cursor_.TableName(), temporary, no_backup);
  return copied;
}

}  // namespace tessil
