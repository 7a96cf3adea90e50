// A table's definition written back as SQL: the CREATE TABLE statement of
// its columns and primary key, and a CREATE INDEX statement per secondary
// index. What the SQL cannot say (descriptions, compression) is left out.
#pragma once

#include <string>

namespace tessil {

class TDataCursor;

// Require an open cursor on the table. The statements are on lines of their
// own, without a line end after the last; none for a table without
// secondary indexes.
std::string TableDefinitionText(const TDataCursor& cursor);
std::string IndexDefinitionsText(const TDataCursor& cursor);

}  // namespace tessil
