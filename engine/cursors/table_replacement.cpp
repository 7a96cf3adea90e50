/*
 * Forwards to the folder's replacement, keeping backups only when asked and when the folder is not
 * in memory.
 */
#include "engine/cursors/table_replacement.h"

#include "engine/tables/data_directory.h"

namespace tessil {

void ReplaceTable(TDataDirectory& folder, const std::string& name, const std::string& replacement,
                  bool no_backup) {
  folder.ReplaceTable(name, replacement, !no_backup && !folder.InMemory());
}

}  // namespace tessil
