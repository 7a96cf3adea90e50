// A table's definition written back as SQL that makes the same table when
// it runs again: the CREATE TABLE statement of its columns with every
// attribute, its primary key and its table options, and a CREATE INDEX
// statement per secondary index. A table password is never written: the
// statement of an encrypted table says so in a comment where ENCRYPTED
// WITH would stand.
#pragma once

#include <string>

namespace tessil {

class TDataCursor;

// Require an open cursor on the table. The statements are on lines of their
// own, without a line end after the last; none for a table without
// secondary indexes.
std::string TableDefinitionText(TDataCursor& cursor);
std::string IndexDefinitionsText(TDataCursor& cursor);
// Both, the indexes after the table.
std::string SchemaText(TDataCursor& cursor);

}  // namespace tessil
