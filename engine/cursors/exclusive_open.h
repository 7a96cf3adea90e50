// TExclusiveOpen: opens a closed cursor exclusively for the length of one
// table operation, and closes it again with the options it had, on every
// path.
#pragma once

#include "engine/cursors/data_cursor.h"

namespace tessil {

class TExclusiveOpen {
 public:
  // Raises what opening the cursor raises, the options given back. With
  // `open_only` the cursor stands on no index (damaged ones cannot stop it).
  explicit TExclusiveOpen(TDataCursor& cursor, bool open_only = false);
  // A failure to close is dropped: the folder closes what stays open.
  ~TExclusiveOpen();
  TExclusiveOpen(const TExclusiveOpen&) = delete;
  TExclusiveOpen& operator=(const TExclusiveOpen&) = delete;

 private:
  TDataCursor& cursor_;
  TCursorOptions options_;
};

}  // namespace tessil
