// TLocalCursor: the record a dataset appends as a copy of the current one.
#include <algorithm>
#include <vector>

#include "consts/error_codes.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/record_rules.h"
#include "engine/storage/record_values.h"

namespace tessil {

uint16_t TLocalCursor::GetRecordForAppend(uint8_t* record) {
  // Zeroing first leaves every skipped field empty in the new record, and leaves the whole record
  // blank when the method returns early.
  std::fill_n(record, RecordSize(), 0);
  // A cursor that is at its beginning and its end at once has no record to copy.
  if (AtBeginning() && AtEnd()) return TESSIL_NOCURRREC;
  std::vector<uint8_t> source(RecordSize());
  const uint16_t result = GetCurrentRecord(source.data());
  // A read failure is passed on with the record still all zero.
  if (result != 0) return result;
  for (const TFieldDefinition& field : Fields()) {
    // Skipped fields keep their zero bytes, so the append starts them afresh.
    if (field.IsPseudoField() || IsAutoIncrement(field) || IsFieldNull(field, source.data())) {
      continue;
    }
    if (field.IsBlob()) {
      // BLOB fields are copied by value into a new value, not by sharing the source's reference.
      CopyBlobForAppend(field, source.data(), record);
    } else {
      SetFieldBytes(field, record, FieldBytes(field, source.data()));
    }
  }
  return 0;
}

void TLocalCursor::CopyBlobForAppend(const TFieldDefinition& field, uint8_t* source,
                                     uint8_t* record) {
  const uint32_t size =
      uint32_t(OpenBlob(field.field_number, source, true, TBlobOpenMode::kRead, false));
  std::vector<uint8_t> value(size);
  try {
    ReadBlob(field.field_number, source, true, size, value.data(), 0);
  } catch (...) {
    // The source value is closed before the error is rethrown.
    CloseBlob(field.field_number, source, true);
    throw;
  }
  CloseBlob(field.field_number, source, true);
  // The new record's slot is empty: opening it gives a new, empty value.
  OpenBlob(field.field_number, record, true, TBlobOpenMode::kReadWrite, true);
  WriteBlob(field.field_number, record, true, size, value.data(), 0);
}

}  // namespace tessil
