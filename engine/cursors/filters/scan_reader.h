// TScanReader: the records a filter scan visits, read from the data file in
// runs past the buffer cache, so that a scan of a table far larger than the
// cache neither copies every record into it and out again nor pushes out
// the index pages and records that are read again.
//
// State: one run, slots first_ ... first_ + count_ - 1, as they stood when
// it was read (the cache's copy of a record changed or in use, else the
// disk's). A run holds the visited slot and those after it that the scan
// visits within reach, as long as no gap between two of them holds more
// than a few kilobytes (a gap costs its bytes' copy; a new read a system
// call), and only as far as the scan goes before it gives the read lock
// back. A record the cache holds is taken from the cache without a read.
//
// Invariant: nothing read is used after the caller gave the read lock back
// (Forget): another process may have changed the table meanwhile.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cursors/filters/records_bitmap.h"

namespace tessil {

class TDataCursor;
class TDataFile;

class TScanReader {
 public:
  // Reads for `cursor` the slots set in `visits`, which the scan walks in
  // ascending order and clears only behind it. With `stamp_slots` a live
  // record's link field is set to its slot, as the cursor's reads do.
  TScanReader(TDataFile& file, TDataCursor* cursor, const TRecordsBitmap& visits, bool stamp_slots);

  // The record in `slot`, valid until the next call; nullptr when another
  // process changed the table (the caches are gone) or the slot lies past
  // the file's end: the caller reads it through the cache instead. A read
  // takes in at most `visits` slots the scan visits, those before it gives
  // the read lock back. Raises 9217 when the file holds fewer records than
  // it says.
  uint8_t* Record(uint32_t slot, uint32_t visits);
  // Drops the run read so far.
  void Forget() { count_ = 0; }

 private:
  // The slots from `slot` to the last one the scan visits within reach.
  uint32_t RunLength(uint32_t slot, uint32_t last_slot, uint32_t visits) const;
  uint8_t* Stamped(uint8_t* record, uint32_t slot) const;

  TDataFile& file_;
  TDataCursor* cursor_;
  const TRecordsBitmap& visits_;
  const bool stamp_slots_;
  const uint32_t record_size_;
  const uint32_t longest_run_;
  const uint32_t longest_gap_;
  std::vector<uint8_t> run_;
  uint32_t first_ = 0;
  uint32_t count_ = 0;
};

}  // namespace tessil
