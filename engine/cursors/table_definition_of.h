// The definition a table has now, read from its open files: what a copy,
// a restructuring or a statement that writes the table out again as SQL
// starts from.
#pragma once

#include "engine/storage/table_definition.h"

namespace tessil {

class TDataSession;
class TDataTable;

// The fields, the indexes (the primary, the secondary and the full-text
// definition; with `with_indexes` false only an empty primary definition,
// which becomes the RecordID index) and the attributes of the open `table`.
// An encrypted table's password is the one of `session` that fits it (its
// text is never kept); the last AutoInc value is the table's.
TTableDefinition TableDefinitionOf(TDataTable& table, const TDataSession& session,
                                   bool with_indexes = true);

}  // namespace tessil
