// TTableVerify: the pass over every record slot, in slot order. Each live
// record's RecordID, hash, keys, BLOB chains and words are checked; the
// deleted slots are gathered for the free chain. An error inside one
// record's checks is logged and the pass goes on with the next.
#include <algorithm>
#include <cstring>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_copier.h"
#include "engine/cursors/table_verify.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

// Zero for a slot whose read failed, because the buffer was cleared before the read.
int32_t RecordIDOf(const uint8_t* record) {
  return LoadLE<int32_t>(record + kRecordIDOffset);
}

bool IsAutoIncrement(const TFieldDefinition& field) {
  return field.data_type == kTypeInteger && field.sub_type == kSubTypeAutoInc;
}

}  // namespace

void TTableVerify::CheckRecords() {
  TDataFile& data = table_->DataFile();
  // A working copy of the last RecordID, so a verify can number invalid records without changing
  // the file.
  working_last_id_ = data.LastRecordID();
  // Slots are numbered from 1, so this is the count of slots in use; when it is 0 the loop below
  // does not run.
  const uint32_t slots = data.NextRecordNumber() - 1;
  TRecordProgress progress(
      [this](int percent) { log_.Step("record, index, and BLOB data", percent); },
      cursor_.Directory().Session().ProgressStep(), slots);
  // An error inside one record's checks is logged and the pass goes on.
  const auto guarded = [this](uint32_t slot, const uint8_t* record, auto&& check) {
    // True when the check finished without an engine error. Exceptions of other types are not
    // caught and end the pass.
    try {
      check();
      return true;
    } catch (const ETESSILEngineError& error) {
      LogRecordError(slot, record, error);
      return false;
    }
  };
  // Records go through in batches whose hashes are computed side by side;
  // the reads ahead fetch a run of slots at a time.
  const size_t size = data.RecordSize();
  // One buffer holds a whole batch, with the records placed back to back.
  std::vector<uint8_t> bytes(kMD5Lanes * size);
  uint8_t* records[kMD5Lanes];
  TMD5Digest hashes[kMD5Lanes];
  for (uint32_t first = 1; first <= slots; first += kMD5Lanes) {
    // The last batch may be short. For example, 4 lanes and 10 slots give batches starting at 1, 5
    // and 9, and the last has min(4, 10 - 9 + 1) = 2 records.
    const uint32_t count = std::min<uint32_t>(kMD5Lanes, slots - first + 1);
    bool read[kMD5Lanes];
    for (uint32_t i = 0; i < count; ++i) {
      records[i] = bytes.data() + i * size;
      // Cleared so that a failed read leaves zeros, giving RecordID 0 in its error line and
      // defined bytes to hash.
      std::memset(records[i], 0, size);
      read[i] = guarded(first + i, records[i],
                        [&] { data.ReadRecordInOrder(first + i, slots, records[i]); });
    }
    // Hashes are computed for every lane, including failed reads; their results are ignored
    // because read[i] is false.
    data.ComputeRecordHashes(records, count, hashes);
    for (uint32_t i = 0; i < count; ++i) {
      if (read[i])
        guarded(first + i, records[i], [&] { CheckRecord(first + i, records[i], hashes[i]); });
      // Progress moves for every slot, whether or not it was checked.
      progress.Advance(first + i);
    }
  }
  progress.Finish();
}

void TTableVerify::LogRecordError(uint32_t slot, const uint8_t* record,
                                  const ETESSILEngineError& error) {
  const char* work = log_.Repair() ? "repair" : "verification";
  // An unexpected error counts as a fault even though no Fault line is written.
  log_.MarkFaulty();
  log_.Line("Unexpected error '" + error.Message() + "' during " + work +
            " for physical record # " + std::to_string(slot) +
            TVerifyLog::RecordIDText(RecordIDOf(record)) + ", continuing with " + work);
}

void TTableVerify::CheckRecord(uint32_t slot, uint8_t* record, const TMD5Digest& hash) {
  // Deleted slots are only gathered for CheckFreeChain; they count neither as live records nor
  // toward IDs.
  if (record[kRecordStatusOffset] == kRecordDeleted) {
    // A deleted record keeps its BLOB references (its chains were freed):
    // nothing of it is read again.
    deleted_slots_.push_back(slot);
    return;
  }
  bool rewrite = false;
  CheckRecordID(slot, record, rewrite);
  CheckHash(slot, record, hash, rewrite);
  ++live_count_;
  // Taken before CheckKeys, which can clear indexes_good_ for this very record.
  const bool check_indexes = indexes_good_ && !options_.force_index_rebuild;
  if (check_indexes) CheckKeys(slot, record);
  for (const TFieldDefinition& field : table_->DataFile().Fields()) {
    if (IsAutoIncrement(field))
      highest_autoinc_ = std::max(highest_autoinc_, GetIntegerField(field, record).value_or(0));
  }
  CheckBlobFields(slot, record, rewrite);
  // Tested again so that words are not searched once CheckKeys has found the indexes bad.
  if (indexes_good_ && check_indexes) CheckWords(slot, record);
  // In a verify the corrected bytes stay in the buffer and are never written.
  if (rewrite && log_.Repair()) StoreRecord(slot, record);
}

void TTableVerify::CheckRecordID(uint32_t slot, uint8_t* record, bool& rewrite) {
  int32_t id = RecordIDOf(record);
  // An ID of 0, or one already held by an earlier slot, is invalid; the first holder keeps it and
  // later slots are the faulty ones.
  if (id != 0 && !record_ids_.contains(id)) {
    record_ids_.insert(id);
    highest_id_ = std::max(highest_id_, id);
    return;
  }
  log_.Fault("Record ID " + std::to_string(id) + " for physical record # " + std::to_string(slot) +
             " is invalid");
  TDataFile& data = table_->DataFile();
  if (log_.Repair()) {
    // Above every RecordID met so far and every one given out.
    id = std::max(data.LastRecordID(), highest_id_) + 1;
    data.SetLastRecordID(id);
    StoreLE<int32_t>(record + kRecordIDOffset, id);
    rewrite = true;
  } else {
    // The file is left alone, but the record still gets a fresh number so that later duplicates of
    // it are caught.
    id = ++working_last_id_;
  }
  record_ids_.insert(id);
  highest_id_ = std::max(highest_id_, id);
}

void TTableVerify::CheckHash(uint32_t slot, uint8_t* record, const TMD5Digest& hash,
                             bool& rewrite) {
  // A record written without the free chain carries no hash.
  if (record[kRecordStatusOffset] == kRecordLiveUnhashed) return;
  // The stored hash is compared with the one computed from the bytes as read.
  if (std::equal(hash.begin(), hash.end(), record + kRecordHashOffset)) return;
  log_.Fault("Checksum for physical record # " + std::to_string(slot) +
             TVerifyLog::RecordIDText(RecordIDOf(record)) +
             " is invalid and the data is most likely corrupted");
  // The stored hash is replaced by the computed one; it reaches the file only through StoreRecord
  // in a repair.
  std::copy(hash.begin(), hash.end(), record + kRecordHashOffset);
  rewrite = true;
}

void TTableVerify::CheckBlobFields(uint32_t slot, uint8_t* record, bool& rewrite) {
  const int32_t id = RecordIDOf(record);
  TBlobFile* blob_file = table_->BlobFile();
  for (const TFieldDefinition& field : table_->DataFile().Fields()) {
    if (!field.IsBlob()) continue;
    const int32_t location = BlobLocation(field, record);
    // A location of 0 means the field has no BLOB.
    if (location == 0) continue;
    // The field's first byte is its null flag: a null field that still holds a location is
    // invalid.
    const bool null = record[field.record_offset] == 0;
    bool keep = false;
    if (null || blob_file == nullptr || location < 0 || !blob_file->InFile(uint32_t(location))) {
      log_.RecordFault("Invalid BLOB offset into BLOB file", slot, id);
    } else {
      keep =
          blobs_->CheckValue(field, uint32_t(location), BlobChangeNumber(field, record), slot, id);
    }
    // Whatever is not kept is cleared: the null flag and the stored bytes are zeroed, leaving the
    // field null with no location.
    if (keep) continue;
    std::memset(record + field.record_offset, 0, field.stored_size + 1u);
    rewrite = true;
  }
}

bool TTableVerify::HoldsKey(uint8_t index, const uint8_t* key, uint32_t slot) {
  TIndexPath path;
  // The key must be found, and it must point at this slot.
  return table_->IndexFile().FindKey(index, key, path) && path.pointer == slot;
}

void TTableVerify::CheckKeys(uint32_t slot, const uint8_t* record) {
  TIndexFile& index = table_->IndexFile();
  try {
    // Index numbers run from 0 to SecondaryIndexCount inclusive; numbers that are not defined are
    // skipped.
    for (uint8_t number = 0; number <= index.SecondaryIndexCount(); ++number) {
      if (!index.IsDefined(number)) continue;
      std::vector<uint8_t> key(index.Layout(number).KeySize());
      index.BuildKey(number, record, key.data());
      if (!HoldsKey(number, key.data(), slot)) indexes_good_ = false;
    }
  } catch (const ETESSILEngineError&) {
    indexes_good_ = false;
  }
}

void TTableVerify::CheckWords(uint32_t slot, const uint8_t* record) {
  try {
    for (const std::vector<uint8_t>& key : WordKeys(record)) {
      if (!HoldsKey(kFullTextIndex, key.data(), slot)) indexes_good_ = false;
    }
  } catch (const ETESSILEngineError&) {
    indexes_good_ = false;
  }
}

std::vector<std::vector<uint8_t>> TTableVerify::WordKeys(const uint8_t* record) {
  TIndexFile& index = table_->IndexFile();
  std::vector<std::vector<uint8_t>> keys;
  // With no full-text index defined, a record yields no word keys.
  if (!index.IsDefined(kFullTextIndex)) return keys;
  for (const uint16_t number : index.Definition(kFullTextIndex).fields) {
    const TFieldDefinition* field = table_->DataFile().FieldByNumber(number);
    // A field number with no definition raises the corrupt-index error, which CheckWords catches.
    if (field == nullptr) index.RaiseIndexCorrupt();
    std::string text;
    if (field->IsBlob()) {
      const std::vector<uint8_t> value =
          StoredBlobValue(*table_, *field, record, cursor_.DisplayName());
      text.assign(value.begin(), value.end());
    } else {
      text = GetStringField(*field, record).value_or(std::string());
    }
    std::vector<TKeyBytes> words =
        index.TextIndexKeys(number, text, RecordIDOf(record), *parameters_);
    keys.insert(keys.end(), words.begin(), words.end());
  }
  return keys;
}

void TTableVerify::StoreRecord(uint32_t slot, const uint8_t* record) {
  TDataFile& data = table_->DataFile();
  TBuffer* buffer = data.GetBuffer(nullptr, 0, slot);
  // A slot that yields no buffer is reported as a corrupt file.
  if (buffer == nullptr)
    TDataEngine::Instance().RaiseError(TESSIL_FILECORRUPT, {.table = cursor_.DisplayName()});
  buffer->SetData(record);
  data.ReleaseBuffer(buffer);
}

void TTableVerify::CheckFreeChain() {
  TDataFile& data = table_->DataFile();
  // A set of the deleted slots, built for fast membership tests along the chain.
  const std::unordered_set<uint32_t> deleted(deleted_slots_.begin(), deleted_slots_.end());
  std::unordered_set<uint32_t> met;
  std::vector<uint8_t> record(data.RecordSize());
  bool sound = true;
  for (uint32_t slot = data.FirstFreeRecord(); slot != 0 && sound;) {
    // Each link must reach a deleted slot that has not been met yet, which catches loops and links
    // to live slots.
    sound = deleted.contains(slot) && met.insert(slot).second;
    if (!sound) break;
    data.ReadRecord(slot, record.data());
    // The next link is stored in the freed record itself; a link of 0 ends the chain.
    slot = LoadLE<uint32_t>(record.data() + kRecordLinkOffset);
  }
  // The chain must also reach every deleted slot; for example, 3 deleted slots with only 2 on the
  // chain is a fault.
  if (!sound || met.size() != deleted.size()) log_.Fault("Invalid free record chain");
  if (!log_.Repair()) return;
  // A repair rebuilds the chain from scratch out of the gathered slots, whether or not the check
  // found a fault.
  data.SetFirstFreeRecord(0);
  for (const uint32_t slot : deleted_slots_) {
    TBuffer* buffer = data.GetBuffer(nullptr, 0, slot);
    // A slot that yields no buffer is left off the rebuilt chain.
    if (buffer == nullptr) continue;
    data.FreeSlot(*buffer);
    data.ReleaseBuffer(buffer);
  }
}

}  // namespace tessil
