// The records of a TDataFile: slots and the free-slot chain, RecordIDs,
// RecordHashes, and the record-level steps of insert, update and delete.
#include <algorithm>
#include <cstring>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/data_file.h"
#include "engine/storage/record_prefix.h"

namespace tessil {
namespace {

// Keeps a record buffer pinned for the length of one operation.
class TPinnedRecord {
 public:
  // Releases the buffer when the operation ends, even when an error is raised partway through;
  // copying is deleted so that each pinned buffer is released only once.
  TPinnedRecord(TDataFile& file, TBuffer* buffer) : file_(file), buffer_(buffer) {}
  ~TPinnedRecord() { file_.ReleaseBuffer(buffer_); }
  TPinnedRecord(const TPinnedRecord&) = delete;
  TPinnedRecord& operator=(const TPinnedRecord&) = delete;
  TBuffer& operator*() const { return *buffer_; }
  TBuffer* operator->() const { return buffer_; }

 private:
  TDataFile& file_;
  TBuffer* buffer_;
};

uint32_t SlotLink(const uint8_t* record) {
  return LoadLE<uint32_t>(record + kRecordLinkOffset);
}

int32_t RecordIDOf(const uint8_t* record) {
  return LoadLE<int32_t>(record + kRecordIDOffset);
}

}  // namespace

// slots_wanted_ is set first because GetBuffer is given no cursor, and ReadAheadCount then returns
// this count to size the read.
TBuffer* TDataFile::FetchSlot(uint32_t slot, bool may_append, uint32_t wanted) {
  slots_wanted_ = wanted;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Just past the last slot the cache would append one and count it in
    // the header: the next write would store an empty record. Checked again
    // when the caches were refreshed, for the table may have shrunk.
    if (!may_append && (slot == 0 || slot >= NextRecordNumber())) RaiseCorrupt();
    if (TBuffer* buffer = GetBuffer(nullptr, 0, slot, wanted > 1, TReadDirection::kForward)) {
      return buffer;
    }
  }
  // Two null results in a row mean the slot cannot be had, so the file is reported corrupt.
  RaiseCorrupt();
}

uint32_t TDataFile::ReadAheadCount(TDataCursor* cursor) {
  // Example: ReadRecordInOrder(10, 14, ...) sets slots_wanted_ to 5, so a miss without a cursor
  // reads slots 10 to 14 at once.
  return cursor != nullptr ? cursor->RecordsToReadAhead(ReadAheadLimit()) : slots_wanted_;
}

uint32_t TDataFile::RecordSlotFor() const {
  // Example: a free head of 7 gives 7; a head of 0 with NextRecordNumber 12 gives 12, which is an
  // append.
  return FirstFreeRecord() != 0 ? FirstFreeRecord() : NextRecordNumber();
}

void TDataFile::TakeSlot(TBuffer& record) {
  uint8_t* bytes = record.Data();
  // This must read the buffer before InsertRecord overwrites it. Only a deleted slot carries a
  // link to the next free slot, and any other slot ends the chain with 0.
  const bool was_free = bytes[kRecordStatusOffset] == kRecordDeleted;
  uint32_t next_free = was_free ? SlotLink(bytes) : 0;
  // A damaged link must not send later inserts outside the file.
  if (next_free >= NextRecordNumber()) RaiseCorrupt();
  SetFirstFreeRecord(next_free);
  StoreLE<uint32_t>(bytes + kRecordLinkOffset, record.buffer_number);
  record.dirty = true;
}

void TDataFile::FreeSlot(TBuffer& record) {
  uint8_t* bytes = record.Data();
  bytes[kRecordStatusOffset] = kRecordDeleted;
  // The freed slot is pushed onto the head, so it is reused first: with head 3, freeing slot 9
  // links 9 to 3 and makes 9 the head.
  StoreLE<uint32_t>(bytes + kRecordLinkOffset, FirstFreeRecord());
  SetFirstFreeRecord(record.buffer_number);
  record.dirty = true;
}

TMD5Digest TDataFile::ComputeRecordHash(const uint8_t* record) const {
  const uint32_t size = RecordSize();
  // Only the bytes after kRecordPrefixSize are hashed, so status, link, RecordID and the stored
  // hash do not affect it. BLOB slots are zeroed in a copy, so the caller's record is left as it
  // was.
  if (BlobFieldCount() == 0) return MD5(record + kRecordPrefixSize, size - kRecordPrefixSize);
  std::vector<uint8_t> copy(record, record + size);
  ClearBlobSlots(copy.data());
  return MD5(copy.data() + kRecordPrefixSize, size - kRecordPrefixSize);
}

void TDataFile::ComputeRecordHashes(const uint8_t* const* records, size_t count,
                                    TMD5Digest* hashes) const {
  const uint32_t size = RecordSize();
  const bool clear = BlobFieldCount() > 0;
  // Each record gets its own contiguous copy only when BLOB slots must be zeroed; otherwise the
  // records are hashed in place. count must not exceed kMD5Lanes, the size of fields.
  std::vector<uint8_t> copies(clear ? count * size : 0);
  const uint8_t* fields[kMD5Lanes];
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = records[i];
    if (clear) {
      uint8_t* copy = copies.data() + i * size;
      std::memcpy(copy, record, size);
      ClearBlobSlots(copy);
      record = copy;
    }
    fields[i] = record + kRecordPrefixSize;
  }
  // Every record has the same length, so all lanes hash inputs of equal length.
  MD5SameLength(fields, count, size - kRecordPrefixSize, hashes);
}

void TDataFile::ClearBlobSlots(uint8_t* record) const {
  for (const TFieldDefinition& field : fields_) {
    if (field.IsBlob()) std::memset(record + field.record_offset, 0, field.stored_size + 1u);
  }
}

uint32_t TDataFile::InsertRecord(uint8_t* record, THashing hashing) {
  const uint32_t slot = RecordSlotFor();
  TPinnedRecord buffer(*this, FetchSlot(slot, true));
  TakeSlot(*buffer);
  record[kRecordStatusOffset] = hashing == THashing::kUnhashed ? kRecordLiveUnhashed : kRecordLive;
  StoreLE<uint32_t>(record + kRecordLinkOffset, slot);
  // A RecordID of 0 asks for a new one, and a nonzero ID is kept. Example: with a last ID of 20,
  // ID 0 becomes 21 and LastRecordID becomes 21; a given ID of 10 leaves it at 20.
  if (RecordIDOf(record) == 0) StoreLE<int32_t>(record + kRecordIDOffset, NextRecordID());
  if (hashing == THashing::kCompute) {
    const TMD5Digest hash = ComputeRecordHash(record);
    std::copy(hash.begin(), hash.end(), record + kRecordHashOffset);
  }
  buffer->SetData(record);
  SetRecordCount(RecordCount() + 1);
  SetLastRecordID(std::max(LastRecordID(), RecordIDOf(record)));
  return slot;
}

void TDataFile::ReadRecord(uint32_t slot, uint8_t* record) {
  ReadRecordInOrder(slot, slot, record);
}

void TDataFile::ReadRecordInOrder(uint32_t slot, uint32_t last, uint8_t* record) {
  // Example: slot 10 with last 14 asks for 5 slots; a last at or below the slot asks for 1.
  TPinnedRecord buffer(*this, FetchSlot(slot, false, last > slot ? last - slot + 1 : 1));
  buffer->GetData(record);
  // A deleted record keeps its free-chain link, and a live record gets its slot number.
  if (record[kRecordStatusOffset] != kRecordDeleted) {
    StoreLE<uint32_t>(record + kRecordLinkOffset, slot);
  }
}

void TDataFile::UpdateRecord(uint32_t slot, uint8_t* record, THashing hashing) {
  TPinnedRecord buffer(*this, FetchSlot(slot, false));
  const uint8_t* stored = buffer->Data();
  // Updating a deleted slot is refused, so its free-chain link is never overwritten.
  if (stored[kRecordStatusOffset] == kRecordDeleted) {
    TDataEngine::Instance().RaiseError(TESSIL_KEYORRECDELETED, {.table = GetDisplayName()});
  }
  // Status, link and RecordID stay, and the hash unless one was given.
  std::copy_n(stored, hashing == THashing::kGiven ? kRecordHashOffset : kRecordPrefixSize, record);
  StoreLE<uint32_t>(record + kRecordLinkOffset, slot);
  if (hashing == THashing::kCompute) {
    const TMD5Digest hash = ComputeRecordHash(record);
    std::copy(hash.begin(), hash.end(), record + kRecordHashOffset);
  }
  buffer->SetData(record);
}

void TDataFile::DeleteRecord(uint32_t slot, bool unhashed) {
  TPinnedRecord buffer(*this, FetchSlot(slot, false));
  if (buffer->Data()[kRecordStatusOffset] == kRecordDeleted) {
    TDataEngine::Instance().RaiseError(TESSIL_KEYORRECDELETED, {.table = GetDisplayName()});
  }
  // The unhashed path marks the slot deleted without linking it into the free chain, so inserts do
  // not take it through the chain. The record count drops either way.
  if (unhashed) {
    buffer->Data()[kRecordStatusOffset] = kRecordDeleted;
    buffer->dirty = true;
  } else {
    FreeSlot(*buffer);
  }
  SetRecordCount(RecordCount() - 1);
}

}  // namespace tessil
