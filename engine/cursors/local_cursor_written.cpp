// TLocalCursor: standing on the record an insert or a change just wrote.
//
// The write has succeeded by then, so finding the place must not turn the
// edit into a failure: when a page of the cursor's index cannot be read, the
// cursor shows the written record all the same and remembers its key. The
// next move sees that the leaf page it remembers does not hold that key and
// finds the place again from it.
#include <algorithm>
#include <exception>

#include "engine/cursors/local_cursor.h"

namespace tessil {

void TLocalCursor::StandOnWritten(uint32_t slot, const uint8_t* record) {
  try {
    FindWritten(slot, record);
  } catch (const std::exception&) {
    HoldWritten(slot, record);
  }
}

void TLocalCursor::FindWritten(uint32_t slot, const uint8_t* record) {
  NoteWritten(slot, record);
  RememberChangeCounts();
  ComputeRangeOrdinals();
  between_ = false;
  if (InNaturalOrder()) {
    physical_ = slot;
    SetFlags(false, false);
  } else if (Keys().FullText() || !SeekKey(BuildKey(record).data(), false)) {
    // Outside the range (or not in this index by itself): the cursor finds
    // its place as after any change.
    Reposition();
    return;
  }
  ReadCurrent(TReadDirection::kNone);
}

void TLocalCursor::HoldWritten(uint32_t slot, const uint8_t* record) {
  std::copy_n(record, RecordSize(), current_.begin());
  between_ = false;
  if (InNaturalOrder()) {
    physical_ = slot;
    SetFlags(false, false);
    return;
  }
  // Without an entry to stand in for, the cursor stays where it was.
  if (!spot_.Valid() || spot_.slot >= spot_.leaf_records.size() || Keys().FullText()) return;
  try {
    spot_.key = BuildKey(record);
  } catch (const std::exception&) {
    return;
  }
  spot_.leaf_records[spot_.slot] = slot;
  SetFlags(false, false);
}

}  // namespace tessil
