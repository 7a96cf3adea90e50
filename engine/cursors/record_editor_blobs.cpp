// TRecordEditor: the BLOB values a post stores. Each field ends with a chain
// of its own or none: a record that takes another record's reference as it
// is gets a copy of the value, since two records sharing a chain would lose
// the value to whichever is changed or deleted first.
#include <cstring>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/cursors/record_editor.h"
#include "engine/storage/record_values.h"

namespace tessil {

void TRecordEditor::StoreBlobs(uint8_t* record, const uint8_t* old_record,
                               const TBlobValues& blobs) {
  if (table_.BlobFile() == nullptr) return;
  for (const TFieldDefinition& field : table_.DataFile().Fields()) {
    if (!field.IsBlob()) continue;
    StoreBlob(field, record, old_record != nullptr ? BlobLocation(field, old_record) : 0, blobs);
  }
}

void TRecordEditor::StoreBlob(const TFieldDefinition& field, uint8_t* record, int32_t old_location,
                              const TBlobValues& blobs) {
  const int32_t location = BlobLocation(field, record);
  if (location > 0 && location == old_location) return;  // the record's own value, unchanged
  std::vector<uint8_t> copy;
  std::span<const uint8_t> value;
  if (location < 0) {
    const auto pending = blobs.find(location);
    if (pending == blobs.end()) {
      TDataEngine::Instance().RaiseError(TESSIL_INVALIDBLOBHANDLE,
                                         {.table = display_name_, .field = field.name});
    }
    value = pending->second;
  } else if (location > 0) {
    copy = StoredValue(field, location, BlobChangeNumber(field, record));
    value = copy;
  }
  TBlobFile& blob_file = *table_.BlobFile();
  if (value.empty()) {
    if (old_location > 0) {
      // Freed blocks cannot be taken back.
      reversible_ = false;
      blob_file.FreeBlob(uint32_t(old_location));
    }
    SetFieldNull(field, record);
    return;
  }
  reversible_ = false;  // nor can rewritten ones
  const uint32_t reused = old_location > 0 ? uint32_t(old_location) : 0;
  const uint32_t change_number = table_.DataFile().TakeNextBlobChange();
  const uint32_t first = blob_file.WriteBlob(value, change_number, field, reused);
  SetBlobLocation(field, record, int32_t(first), change_number);
}

std::vector<uint8_t> TRecordEditor::StoredValue(const TFieldDefinition& field, int32_t location,
                                                uint32_t change_number) {
  auto value = table_.BlobFile()->ReadBlob(uint32_t(location), change_number, field);
  // The value the reference named has been replaced: nothing true to copy.
  if (!value) {
    TDataEngine::Instance().RaiseError(TESSIL_MEMOCORRUPT,
                                       {.table = display_name_, .field = field.name});
  }
  return std::move(*value);
}

}  // namespace tessil
