// TLocalCursor: the open BLOB values of a record that is posted, and what
// becomes of them when its edit ends.
//
// Before the post the record's handles are resolved: a changed value goes
// to the record editor to be written, an unchanged one is replaced by the
// reference it was loaded from. After the post the values still open stand
// for what was written, and the caller's record keeps their handles. When
// an edit ends, posted or cancelled, the values opened for it and the ones
// closed by then go; a failed post keeps them, so the edit can be posted
// again.
#include <algorithm>

#include "consts/error_codes.h"
#include "engine/cursors/local_cursor.h"
#include "engine/storage/record_values.h"

namespace tessil {

TBlobValues TLocalCursor::PendingBlobs(uint8_t* record) const {
  TBlobValues values;
  if (blobs_.Empty()) return values;
  for (const TFieldDefinition& field : Fields()) {
    if (!field.IsBlob() || BlobLocation(field, record) >= 0) continue;
    const TBlobBuffer& buffer = OpenBuffer(field, record);
    if (buffer.Modified()) {
      values.emplace(BlobLocation(field, record), buffer.Data());
    } else {
      const TBlobReference stored = buffer.Stored();
      SetBlobSlot(field, record, stored.location, stored.change_number, stored.location != 0);
    }
  }
  return values;
}

void TLocalCursor::ReturnPosted(const std::vector<uint8_t>& posted, uint8_t* record,
                                uint32_t slot) {
  if (blobs_.Empty()) {
    std::copy(posted.begin(), posted.end(), record);
    return;
  }
  // The handles the caller gave are needed after the record is overwritten.
  const std::vector<uint8_t> given_copy(record, record + RecordSize());
  const uint8_t* given = given_copy.data();
  std::copy(posted.begin(), posted.end(), record);
  for (const TFieldDefinition& field : Fields()) {
    if (!field.IsBlob()) continue;
    if (TBlobBuffer* buffer = blobs_.Find(BlobLocation(field, given))) {
      buffer->MarkStored({BlobLocation(field, record), BlobChangeNumber(field, record)}, slot);
    }
  }
  EndBlobEdit();
  for (const TFieldDefinition& field : Fields()) {
    if (!field.IsBlob()) continue;
    const int32_t handle = BlobLocation(field, given);
    if (const TBlobBuffer* buffer = blobs_.Find(handle)) {
      SetBlobSlot(field, record, handle, buffer->Stored().change_number, buffer->Size() != 0);
    }
  }
}

void TLocalCursor::EndBlobEdit() {
  blobs_.FreeWhere(
      [](const TBlobBuffer& buffer) { return buffer.FreeWithEdit() || buffer.Closed(); });
}

}  // namespace tessil
