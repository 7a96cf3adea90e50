// TLocalCursor: BLOB values held open in memory through handles that the
// record buffers carry (see TBlobBuffer and TBlobBufferList).
//
// Opening loads the whole value. When its chain has been taken over by
// another change number since the caller's record was read, the record is
// read again from its slot and, while it is still the same record (same
// RecordID), its current value is loaded instead. A failed open leaves the
// list and the caller's record as they were.
#include <limits>
#include <optional>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/engine_error.h"
#include "engine/cursors/local_cursor.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"

namespace tessil {
namespace {

constexpr uint64_t kMaxBlobSize = std::numeric_limits<int32_t>::max();

}  // namespace

void TLocalCursor::SetBlobSlot(const TFieldDefinition& field, uint8_t* record, int32_t location,
                               uint32_t change_number, bool has_value) {
  SetBlobLocation(field, record, location, change_number);
  if (!has_value) record[field.record_offset] = 0;
}

TBlobFile& TLocalCursor::BlobFileOf(const TFieldDefinition& field) const {
  TBlobFile* blobs = table_->BlobFile();
  if (blobs == nullptr) RaiseError(TESSIL_MEMOCORRUPT, field.name);
  return *blobs;
}

TBlobBuffer* TLocalCursor::FindBuffer(const TFieldDefinition& field, const uint8_t* record) const {
  TBlobBuffer* buffer = blobs_.Find(BlobLocation(field, record));
  // A handle stands for one field's value: in another field's slot it
  // stands for nothing.
  if (buffer == nullptr || buffer->Field().field_number != field.field_number) return nullptr;
  return buffer;
}

TBlobBuffer& TLocalCursor::OpenBuffer(const TFieldDefinition& field, const uint8_t* record) const {
  TBlobBuffer* buffer = FindBuffer(field, record);
  if (buffer == nullptr) RaiseError(TESSIL_INVALIDBLOBHANDLE, field.name);
  return *buffer;
}

int32_t TLocalCursor::OpenBlob(uint32_t number, uint8_t* record, bool by_number, TBlobOpenMode mode,
                               bool free_with_edit) {
  const TFieldDefinition& field = BlobField(number, by_number);
  TReadBracket bracket(*this);
  const int32_t location = BlobLocation(field, record);
  if (TBlobBuffer* open = FindBuffer(field, record)) {
    open->Reopen(mode, free_with_edit);
    return int32_t(open->Size());
  }
  if (location < 0) RaiseError(TESSIL_INVALIDBLOBOFFSET, field.name);
  if (blobs_.Full()) RaiseError(TESSIL_OPENBLOBLIMIT, field.name);
  const TBlobReference given{location, BlobChangeNumber(field, record)};
  auto buffer = std::make_unique<TBlobBuffer>(
      field, given, LoadLE<uint32_t>(record + kRecordLinkOffset), mode, free_with_edit);
  LoadBlob(*buffer, record);
  const uint32_t size = buffer->Size();
  const uint32_t change_number = buffer->Stored().change_number;
  SetBlobSlot(field, record, blobs_.Add(std::move(buffer)), change_number, size != 0);
  return int32_t(size);
}

void TLocalCursor::LoadBlob(TBlobBuffer& buffer, const uint8_t* record) {
  const TFieldDefinition& field = buffer.Field();
  TBlobReference stored = buffer.Stored();
  if (stored.location == 0) return;
  std::optional<std::vector<uint8_t>> value;
  try {
    value = ReadStoredBlob(field, stored);
  } catch (const ETESSILEngineError& error) {
    // Freed blocks keep their owner: a value freed since `record` was read
    // looks like a chain cut short. The record as it is now tells.
    if (error.ErrorCode() != TESSIL_ENDOFBLOB && error.ErrorCode() != TESSIL_MEMOCORRUPT) throw;
    const TBlobReference now = StoredReference(field, buffer.RecordNumber(), record);
    if (now.location == stored.location && now.change_number == stored.change_number) throw;
  }
  if (!value) {
    // Another user replaced the value since `record` was read.
    stored = StoredReference(field, buffer.RecordNumber(), record);
    value = ReadStoredBlob(field, stored);
    if (!value) RaiseError(TESSIL_MEMOCORRUPT, field.name);
  }
  buffer.Load(std::move(*value), stored);
}

std::optional<std::vector<uint8_t>> TLocalCursor::ReadStoredBlob(const TFieldDefinition& field,
                                                                 TBlobReference stored) {
  if (stored.location <= 0) return std::vector<uint8_t>();
  return BlobFileOf(field).ReadBlob(uint32_t(stored.location), stored.change_number, field);
}

TBlobReference TLocalCursor::StoredReference(const TFieldDefinition& field, uint32_t record_number,
                                             const uint8_t* record) {
  TDataFile& data = table_->DataFile();
  if (record_number == 0 || record_number >= data.NextRecordNumber())
    RaiseError(TESSIL_KEYORRECDELETED);
  std::vector<uint8_t> stored(RecordSize());
  data.ReadRecord(record_number, stored.data());
  if (stored[kRecordStatusOffset] == kRecordDeleted ||
      LoadLE<int32_t>(stored.data() + kRecordIDOffset) !=
          LoadLE<int32_t>(record + kRecordIDOffset)) {
    RaiseError(TESSIL_KEYORRECDELETED);
  }
  return {BlobLocation(field, stored.data()), BlobChangeNumber(field, stored.data())};
}

void TLocalCursor::CloseBlob(uint32_t number, uint8_t* record, bool by_number) {
  const TFieldDefinition& field = BlobField(number, by_number);
  TBlobBuffer& buffer = OpenBuffer(field, record);
  // A changed value waits for its record's post or cancel.
  if (!buffer.Release() || buffer.Modified()) return;
  const int32_t handle = BlobLocation(field, record);
  const TBlobReference stored = buffer.Stored();
  SetBlobSlot(field, record, stored.location, stored.change_number, stored.location != 0);
  blobs_.Free(handle);
}

void TLocalCursor::FreeBlobs(bool all) {
  if (all) {
    blobs_.Clear();
  } else {
    blobs_.FreeWhere([](const TBlobBuffer& buffer) { return buffer.FreeWithEdit(); });
  }
}

uint32_t TLocalCursor::ReadBlob(uint32_t number, const uint8_t* record, bool by_number,
                                uint32_t count, uint8_t* destination, uint32_t offset) {
  const TFieldDefinition& field = BlobField(number, by_number);
  return OpenBuffer(field, record).Read(offset, count, destination);
}

void TLocalCursor::WriteBlob(uint32_t number, uint8_t* record, bool by_number, uint32_t count,
                             const uint8_t* source, uint32_t offset) {
  const TFieldDefinition& field = BlobField(number, by_number);
  TBlobBuffer& buffer = OpenBuffer(field, record);
  if (!buffer.Writable()) return;
  if (uint64_t(offset) + count > kMaxBlobSize) RaiseError(TESSIL_INVALIDBLOBLEN, field.name);
  buffer.Write(offset, count, source);
  SetBlobSlot(field, record, BlobLocation(field, record), BlobChangeNumber(field, record),
              buffer.Size() != 0);
}

void TLocalCursor::TruncateBlob(uint32_t number, uint8_t* record, bool by_number, uint32_t size) {
  const TFieldDefinition& field = BlobField(number, by_number);
  TBlobBuffer& buffer = OpenBuffer(field, record);
  if (!buffer.Writable()) return;
  if (size > kMaxBlobSize) RaiseError(TESSIL_INVALIDBLOBLEN, field.name);
  buffer.Truncate(size);
  SetBlobSlot(field, record, BlobLocation(field, record), BlobChangeNumber(field, record),
              size != 0);
}

int32_t TLocalCursor::GetBlobSize(uint32_t number, const uint8_t* record, bool by_number) {
  const TFieldDefinition& field = BlobField(number, by_number);
  return int32_t(OpenBuffer(field, record).Size());
}

}  // namespace tessil
