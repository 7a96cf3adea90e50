// TLocalCursor: the open BLOB values of a record that is posted, and what
// becomes of them when its edit ends or a transaction is rolled back.
//
// Before the post the record's handles are resolved: a changed value goes
// to the record editor to be written, an unchanged one is replaced by the
// reference it was loaded from; a handle the cursor does not hold stops the
// post before anything is written. After the post the values still open
// stand for what was written, and the caller's record keeps their handles.
// When an edit ends, posted or cancelled, the values of that record opened
// for the edit and the ones closed by then go; a failed post keeps them, so
// the edit can be posted again. Values of other records prepared meanwhile
// stay.
//
// BLOB fields are left out of the RecordHash, so the check that the edit's
// record is unchanged does not see another user's new value: the post
// compares the references itself (KeepOthersBlobChanges).
#include <algorithm>

#include "consts/error_codes.h"
#include "engine/cursors/local_cursor.h"
#include "engine/storage/record_values.h"

namespace tessil {
namespace {

bool SameReference(const TFieldDefinition& field, const uint8_t* one, const uint8_t* other) {
  return BlobLocation(field, one) == BlobLocation(field, other) &&
         BlobChangeNumber(field, one) == BlobChangeNumber(field, other);
}

// Whether `change_number` lies in the run after `last_kept` up to
// `last_undone`, which may wrap around to 1.
bool RolledBack(uint32_t change_number, uint32_t last_kept, uint32_t last_undone) {
  if (last_kept <= last_undone) return change_number > last_kept && change_number <= last_undone;
  return change_number > last_kept || (change_number != 0 && change_number <= last_undone);
}

}  // namespace

TBlobValues TLocalCursor::PendingBlobs(uint8_t* record) const {
  TBlobValues values;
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

void TLocalCursor::KeepOthersBlobChanges(uint8_t* record, const uint8_t* read,
                                         const uint8_t* stored) const {
  for (const TFieldDefinition& field : Fields()) {
    if (!field.IsBlob() || SameReference(field, record, stored)) continue;
    const bool changed_since_read = !SameReference(field, read, stored);
    if (SameReference(field, record, read)) {
      // Left as read: the post keeps the value stored now.
      const int32_t location = BlobLocation(field, stored);
      if (changed_since_read) {
        SetBlobSlot(field, record, location, BlobChangeNumber(field, stored), location != 0);
      }
    } else if (changed_since_read) {
      RaiseError(TESSIL_KEYORRECDELETED);
    }
  }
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
    TBlobBuffer* buffer = FindBuffer(field, given);
    if (buffer == nullptr) continue;
    const int32_t handle = BlobLocation(field, given);
    if (buffer->FreeWithEdit() || buffer->Closed()) {
      blobs_.Free(handle);
      continue;
    }
    buffer->MarkStored({BlobLocation(field, record), BlobChangeNumber(field, record)}, slot);
    SetBlobSlot(field, record, handle, buffer->Stored().change_number, buffer->Size() != 0);
  }
}

void TLocalCursor::EndBlobEdit(uint32_t record_number) {
  blobs_.FreeWhere([record_number](const TBlobBuffer& buffer) {
    return buffer.RecordNumber() == record_number && (buffer.FreeWithEdit() || buffer.Closed());
  });
}

void TLocalCursor::BlobChangesRolledBack(uint32_t last_kept, uint32_t last_undone) {
  // A value loaded or posted in the transaction is gone from the file, and
  // its change number will name another value; a changed one keeps what
  // its caller wrote, which is posted as a new value.
  blobs_.FreeWhere([&](const TBlobBuffer& buffer) {
    return !buffer.Modified() && RolledBack(buffer.Stored().change_number, last_kept, last_undone);
  });
}

}  // namespace tessil
