/*
 * Opens a cursor exclusively when constructed and closes it when destroyed, and gives back the
 * cursor's saved options both when the open fails and when the object ends normally.
 */
#include "engine/cursors/exclusive_open.h"

namespace tessil {

TExclusiveOpen::TExclusiveOpen(TDataCursor& cursor, bool open_only)
    : cursor_(cursor), options_(cursor.Options()) {
  TCursorOptions exclusive = options_;
  exclusive.exclusive = true;
  exclusive.open_only = open_only;
  cursor_.SetOptions(exclusive);
  try {
    cursor_.OpenCursor();
  } catch (...) {
    cursor_.SetOptions(options_);
    throw;
  }
}

TExclusiveOpen::~TExclusiveOpen() {
  try {
    cursor_.CloseCursor();
  } catch (const std::exception&) {
    // The folder closes what stays open.
  }
  cursor_.SetOptions(options_);
}

}  // namespace tessil
