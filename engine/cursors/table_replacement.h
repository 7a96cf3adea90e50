// The last step of the table operations that write a table anew (a
// restructuring rebuild, an optimize): the complete new table takes the old
// one's place in its folder.
#pragma once

#include <string>

namespace tessil {

class TDataDirectory;

// Deletes table `name` of `folder` (with `no_backup`, or in the in-memory
// database) or renames its files to the backup extensions, then renames
// table `replacement` of the same folder to `name`. Both must be closed.
// Raises what deleting and renaming raise.
void ReplaceTable(TDataDirectory& folder, const std::string& name, const std::string& replacement,
                  bool no_backup);

}  // namespace tessil
