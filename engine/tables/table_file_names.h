// How table names become file names, and the folder listings that turn them
// back into table names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessil {

enum class TTableFileKind { kData, kIndex, kBlob, kJournal };

// The file of `kind` of table `table_name` in `folder` (which ends with a path
// delimiter or is empty): a name whose extension is the table data extension
// (letter case aside) has it replaced by the wanted one; any other name gets
// the wanted one appended. Temporary tables use the temporary extensions.
std::string TableFileName(std::string_view folder, std::string_view table_name, TTableFileKind kind,
                          bool temporary = false);

// `table_name` without a data extension.
std::string StripDataExtension(std::string_view table_name);

// The tables of `folder`: the names of its files that end in the table data
// extension (letter case aside), without it, in the order the folder (or the
// sorted memory registry) lists them.
std::vector<std::string> ListTableNames(const std::string& folder, bool in_memory);

}  // namespace tessil
