#include "engine/cursors/table_replacement.h"

#include "engine/tables/data_directory.h"

namespace tessil {

void ReplaceTable(TDataDirectory& folder, const std::string& name, const std::string& replacement,
                  bool no_backup) {
  if (no_backup || folder.InMemory()) {
    folder.DeleteTable(name);
  } else {
    folder.RenameTable(name, {}, name, true);
  }
  folder.RenameTable(replacement, {}, name);
}

}  // namespace tessil
