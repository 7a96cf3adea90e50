/*
 * Builds framework field definitions from the engine's field definitions, and moves field values
 * between a record buffer and the framework. Data fields go through a stored-bytes buffer and
 * StoredToNative or NativeToStored. BLOB fields are read or replaced whole through the cursor's
 * open, read or write, and close calls. The dataset also keeps the BLOB streams alive on it and
 * the field numbers they changed: streams add and remove themselves through the friend methods,
 * and closing detaches all streams before the changed marks are forgotten. Every field access
 * first resolves the field's number, which raises for a field with no column.
 */
#include "components/tessil_base_data_set.h"

#include <algorithm>
#include <array>
#include <utility>

#include "components/field_type_mapping.h"
#include "components/native_values.h"
#include "components/tessil_blob_stream.h"
#include "engine/core/engine_error.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "framework/field.h"
#include "framework/framework_messages.h"

namespace tessil {
namespace {

// Stored values up to this size (every text of up to 255 characters) are
// read through the stack.
constexpr size_t kInlineStoredSize = 256;

}  // namespace

TTESSILBaseDataSet::~TTESSILBaseDataSet() {
  // Detaching clears each stream's opened flag, so a stream that outlives the dataset does nothing
  // and no longer reaches back into it.
  DetachBlobStreams();
}

std::unique_ptr<TTESSILBlobStream> TTESSILBaseDataSet::CreateBlobStream(TField& field,
                                                                        TBlobStreamMode mode) {
  // A field of another dataset carries a column number of a different cursor, so it is refused as
  // not found.
  if (field.DataSet() != this) throw DatabaseError(kFieldNotFound, field.FieldName());
  return std::make_unique<TTESSILBlobStream>(field, mode);
}

void TTESSILBaseDataSet::DetachBlobStreams() {
  // std::exchange empties streams_ before the loop, so nothing a stream does while detaching can
  // alter the vector being walked.
  for (TTESSILBlobStream* stream : std::exchange(streams_, {}))
    stream->Detach();
}

void TTESSILBaseDataSet::DoBeforeClose() {
  TDataSet::DoBeforeClose();
  // Streams are detached before the changed marks are cleared, because Detach closes a value only
  // after consulting BlobModified through CloseValue.
  DetachBlobStreams();
  ForgetChangedBlobs();
}

void TTESSILBaseDataSet::DetachBlobStream(TTESSILBlobStream* stream) {
  // Erasing a pointer that is not in the list changes nothing.
  std::erase(streams_, stream);
}

bool TTESSILBaseDataSet::BlobModified(uint32_t field_number) const {
  return std::find(changed_blobs_.begin(), changed_blobs_.end(), field_number) !=
         changed_blobs_.end();
}

void TTESSILBaseDataSet::MarkBlobModified(uint32_t field_number) {
  // Each field number is kept at most once, however many streams change it in one edit.
  if (!BlobModified(field_number)) changed_blobs_.push_back(field_number);
}

void TTESSILBaseDataSet::NotifyBlobChange(TField& field) {
  try {
    NotifyFieldChange(field);
  } catch (...) {
    // The value is changed already; a failing OnChange handler or data
    // link cannot undo that, and the stream's destructor must not raise.
  }
}

void TTESSILBaseDataSet::AddFieldDef(const TFieldDefinition& field, int field_no) {
  TFieldDef def;
  def.name = field.name;
  def.data_type = FieldTypeOf(field.data_type, field.sub_type);
  def.size = FieldSizeOf(field);
  def.required = field.required && def.data_type != TFieldType::ftAutoInc;
  def.field_no = field_no;
  def.description = field.description;
  FieldDefs().Add(std::move(def));
}

uint32_t TTESSILBaseDataSet::FieldNumber(const TField& field) const {
  // Field numbers start at 1, matching the numbers InternalInitFieldDefs assigns (position + 1).
  if (field.FieldNo() <= 0) throw DatabaseError(kFieldNotFound, field.FieldName());
  return static_cast<uint32_t>(field.FieldNo());
}

const TFieldDefinition& TTESSILBaseDataSet::EngineField(const TField& field) const {
  return cursor_->Field(FieldNumber(field));
}

bool TTESSILBaseDataSet::ReadDataField(const TField& field, const uint8_t* record,
                                       void* buffer) const {
  const TFieldDefinition& engine_field = EngineField(field);
  // Asking whether a field is null reads no value.
  if (buffer == nullptr) return !IsFieldNull(engine_field, record);
  // Grids read every field of every row shown: most values pass through the
  // stack rather than a fresh allocation each.
  std::array<uint8_t, kInlineStoredSize> inline_bytes;
  std::vector<uint8_t> large;
  uint8_t* stored = inline_bytes.data();
  // For example, a stored size of 300 bytes exceeds the 256-byte array, so the bytes go to the
  // heap vector, while a 40-byte field uses the stack.
  if (engine_field.stored_size > inline_bytes.size()) {
    large.resize(engine_field.stored_size);
    stored = large.data();
  }
  // Under this method's contract (false when null), a true answer from GetFieldValue is the null
  // case, and nothing is converted.
  if (cursor_->GetFieldValue(FieldNumber(field), record, stored)) return false;
  StoredToNative(engine_field, field.DataType(), stored, static_cast<uint8_t*>(buffer));
  return true;
}

void TTESSILBaseDataSet::WriteDataField(TField& field, uint8_t* record, const void* buffer) const {
  // OnValidate runs before anything is stored, so a raising handler leaves the record unchanged.
  field.Validate();
  const TFieldDefinition& engine_field = EngineField(field);
  // A null value leaves these bytes unused, and the cursor gets nullptr instead.
  std::vector<uint8_t> stored(engine_field.stored_size);
  if (buffer != nullptr) {
    NativeToStored(engine_field, field.DataType(), static_cast<const uint8_t*>(buffer),
                   stored.data());
  }
  cursor_->SetFieldValue(FieldNumber(field), record, buffer != nullptr ? stored.data() : nullptr);
}

std::vector<uint8_t> TTESSILBaseDataSet::ReadBlobField(const TField& field, uint8_t* record) const {
  const uint32_t number = FieldNumber(field);
  const int32_t size = cursor_->OpenBlob(number, record, false, TBlobOpenMode::kRead, false);
  // A negative size from OpenBlob gives an empty vector.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
  try {
    // The vector shrinks to the count actually read, which may be less than the size OpenBlob
    // reported.
    bytes.resize(cursor_->ReadBlob(number, record, false, static_cast<uint32_t>(bytes.size()),
                                   bytes.data(), 0));
  } catch (...) {
    // The value opened above is closed on both the failing and the succeeding path.
    cursor_->CloseBlob(number, record, false);
    throw;
  }
  cursor_->CloseBlob(number, record, false);
  return bytes;
}

void TTESSILBaseDataSet::WriteBlobField(const TField& field, uint8_t* record,
                                        std::span<const uint8_t> value) const {
  const uint32_t number = FieldNumber(field);
  cursor_->OpenBlob(number, record, false, TBlobOpenMode::kReadWrite, true);
  try {
    // Truncating to 0 and then writing from offset 0 replaces the whole value; an empty value is
    // just left truncated.
    cursor_->TruncateBlob(number, record, false, 0);
    if (!value.empty()) {
      cursor_->WriteBlob(number, record, false, static_cast<uint32_t>(value.size()), value.data(),
                         0);
    }
  } catch (...) {
    cursor_->CloseBlob(number, record, false);
    throw;
  }
  cursor_->CloseBlob(number, record, false);
}

}  // namespace tessil
