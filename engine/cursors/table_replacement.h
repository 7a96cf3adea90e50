// The last step of the table operations that write a table anew (a
// restructuring rebuild, an optimize): the complete new table takes the old
// one's place in its folder.
#pragma once

#include <string>

namespace tessil {

class TDataDirectory;

// Puts table `replacement` of `folder` in the place of table `name`, whose
// files go (with `no_backup`, or in the in-memory database) or become
// backups, so that a process killed part-way leaves one table or the other
// (TDataDirectory::ReplaceTable). Both must be closed. Raises 11013 when
// someone uses the table (`replacement` then deleted), and what deleting
// and renaming raise.
void ReplaceTable(TDataDirectory& folder, const std::string& name, const std::string& replacement,
                  bool no_backup);

}  // namespace tessil
