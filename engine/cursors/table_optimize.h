// TTableOptimize: OptimizeTable of a local cursor. The table is copied, in
// the order of the chosen index, into a new table beside it (same fields,
// indexes, full-text parameters, attributes and password), which holds no
// deleted slots and no free BLOB blocks and has its indexes built anew; only
// once the copy is complete does it take the old table's place, the old
// files becoming backups or going. A failure before that leaves the table
// as it was.
#pragma once

#include <cstdint>
#include <string>

namespace tessil {

class TLocalCursor;

class TTableOptimize {
 public:
  // `cursor` is closed, exclusive and writable.
  explicit TTableOptimize(TLocalCursor& cursor) : cursor_(cursor) {}

  // Returns the number of records copied. Raises 10022 for an unknown
  // index, and what copying and renaming raise.
  uint32_t Run(const std::string& index_name, bool no_backup);

 private:
  TLocalCursor& cursor_;
};

}  // namespace tessil
