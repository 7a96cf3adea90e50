// TLocalCursor: the engine's trigger and error callbacks around each edit.
// The record shown as the old one is the image the edit began on (the lock
// copy) or, without an open edit, the current record.
#include <vector>

#include "engine/cursors/edit_events.h"
#include "engine/cursors/local_cursor.h"

namespace tessil {

void TLocalCursor::InsertRecord(uint8_t* record, const TInsertOptions& options) {
  TEditEvents(*this).Run(TEditKind::kInsert, nullptr, record, -1,
                         [&] { return PostInsert(record, options); });
}

void TLocalCursor::ModifyRecord(uint8_t* record, const TModifyOptions& options) {
  TEditEvents events(*this);
  if (!events.Wanted()) {
    PostChange(record, options);
    return;
  }
  const std::vector<uint8_t> old_record = lock_copy_.empty() ? current_ : lock_copy_;
  const uint32_t slot = edit_slot_ != 0 ? edit_slot_ : CurrentRecordNumber();
  events.Run(TEditKind::kUpdate, old_record.data(), record, slot,
             [&] { return PostChange(record, options); });
}

void TLocalCursor::DeleteRecord(const uint8_t* record, bool resync) {
  TEditEvents events(*this);
  if (!events.Wanted()) {
    PostDelete(record, resync);
    return;
  }
  const std::vector<uint8_t> old_record = current_;
  events.Run(TEditKind::kDelete, old_record.data(), nullptr, CurrentRecordNumber(),
             [&] { return PostDelete(record, resync); });
}

}  // namespace tessil
