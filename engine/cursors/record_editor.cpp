/*
 * Applies inserts, updates and deletes to a table's data file, indexes, full-text words and BLOBs
 * as one change. Each edit prepares what it can outside AllOrNothing: the hash, the old words and
 * the BLOB blocks to free. It then makes the writes inside AllOrNothing. InsertKey and DeleteKey
 * push the reverse step onto undo_. In a transaction a failure replays those steps newest first;
 * otherwise the table abandons the edit. The list of key indexes and the text-index parameters are
 * kept after their first read.
 */
#include "engine/cursors/record_editor.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <set>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"

namespace tessil {
namespace {

int32_t RecordIDOf(const uint8_t* record) {
  return LoadLE<int32_t>(record + kRecordIDOffset);
}

// The editor hashes a record before its keys are built (an index may hold
// the hash), so the data file need not hash it again.
TDataFile::THashing Hashing(bool unhashed) {
  return unhashed ? TDataFile::THashing::kUnhashed : TDataFile::THashing::kGiven;
}

}  // namespace

TRecordEditor::TRecordEditor(TDataTable& table, std::string display_name)
    : table_(table), display_name_(std::move(display_name)) {}

// The list is built once and then reused. It holds each index number below kFullTextIndex that the
// index file defines, in ascending order. The full-text slot's keys are words, which TextKeys
// builds instead.
const std::vector<uint8_t>& TRecordEditor::KeyIndexes() {
  if (key_indexes_) return *key_indexes_;
  std::vector<uint8_t> indexes;
  indexes.reserve(kFullTextIndex);
  for (uint8_t index = 0; index < kFullTextIndex; ++index) {
    if (table_.IndexFile().IsDefined(index)) indexes.push_back(index);
  }
  return key_indexes_.emplace(std::move(indexes));
}

std::vector<uint8_t> TRecordEditor::Key(uint8_t index, const uint8_t* record) {
  std::vector<uint8_t> key(table_.IndexFile().Layout(index).KeySize());
  table_.IndexFile().BuildKey(index, record, key.data());
  return key;
}

void TRecordEditor::CheckDuplicates(const uint8_t* record, const uint8_t* old_record) {
  TIndexFile& index_file = table_.IndexFile();
  for (const uint8_t index : KeyIndexes()) {
    if (!index_file.Definition(index).unique) continue;
    const std::vector<uint8_t> key = Key(index, record);
    // On an update, a key left unchanged is skipped. The index already holds it for this very
    // record, so finding it would report a false violation.
    if (old_record != nullptr && Key(index, old_record) == key) continue;
    TIndexPath path;
    if (!index_file.FindKey(index, key.data(), path)) continue;
    const std::string& name = index_file.Definition(index).name;
    // An index with an empty name is reported under the primary index's display name.
    TDataEngine::Instance().RaiseError(
        TESSIL_KEYVIOL,
        {.table = display_name_, .index = name.empty() ? kPrimaryIndexDisplayName : name});
  }
}

std::string TRecordEditor::TextOf(const TFieldDefinition& field, const uint8_t* record) {
  // A non-BLOB field gives its string, or empty text when GetStringField yields none.
  if (!field.IsBlob()) return GetStringField(field, record).value_or(std::string());
  const int32_t location = BlobLocation(field, record);
  TBlobFile* blobs = table_.BlobFile();
  // A location of 0 or below, or a table with no BLOB file, gives empty text and so no words.
  if (location <= 0 || blobs == nullptr) return {};
  const auto value = blobs->ReadBlob(uint32_t(location), BlobChangeNumber(field, record), field);
  if (!value) {
    TDataEngine::Instance().RaiseError(TESSIL_MEMOCORRUPT,
                                       {.table = display_name_, .field = field.name});
  }
  return std::string(value->begin(), value->end());
}

std::vector<std::vector<uint8_t>> TRecordEditor::TextKeys(const uint8_t* record) {
  TIndexFile& index_file = table_.IndexFile();
  // Every table has the full-text slot; without fields it holds no words,
  // and its parameters need not be read.
  if (!index_file.IsDefined(kFullTextIndex) ||
      index_file.Definition(kFullTextIndex).fields.empty()) {
    return {};
  }
  // One edit reads them once: they cannot change while it runs.
  if (!text_parameters_) text_parameters_ = index_file.ReadTextIndexParameters();
  const TTextIndexParameters& parameters = *text_parameters_;
  std::vector<std::vector<uint8_t>> keys;
  for (const uint16_t number : index_file.Definition(kFullTextIndex).fields) {
    const TFieldDefinition* field = table_.DataFile().FieldByNumber(number);
    // A field number that the text index names but the data file lacks means the index is damaged.
    if (field == nullptr) index_file.RaiseIndexCorrupt();
    std::vector<TKeyBytes> words =
        index_file.TextIndexKeys(number, TextOf(*field, record), RecordIDOf(record), parameters);
    keys.insert(keys.end(), words.begin(), words.end());
  }
  return keys;
}

void TRecordEditor::InsertKey(uint8_t index, const std::vector<uint8_t>& key, uint32_t slot) {
  table_.IndexFile().InsertKey(index, key.data(), slot);
  // The undo closure captures the key by value, so it does not depend on the caller's vector.
  // Deleting a key needs no slot.
  undo_.push_back([this, index, key] { table_.IndexFile().DeleteKey(index, key.data()); });
}

void TRecordEditor::DeleteKey(uint8_t index, const std::vector<uint8_t>& key, uint32_t slot) {
  table_.IndexFile().DeleteKey(index, key.data());
  // Putting the key back needs its slot, so the slot is captured along with the key.
  undo_.push_back(
      [this, index, key, slot] { table_.IndexFile().InsertKey(index, key.data(), slot); });
}

bool TRecordEditor::TextFieldsDiffer(const uint8_t* old_record, const uint8_t* record) const {
  TIndexFile& index_file = table_.IndexFile();
  if (!index_file.IsDefined(kFullTextIndex)) return false;
  for (const uint16_t number : index_file.Definition(kFullTextIndex).fields) {
    const TFieldDefinition* field = table_.DataFile().FieldByNumber(number);
    // A missing field counts as changed. The words are then rebuilt, and TextKeys raises the
    // damage.
    if (field == nullptr) return true;  // TextKeys names the damage
    // The presence byte and the value (a BLOB's reference, or the handle of
    // a value about to be stored).
    const size_t size = size_t(field->stored_size) + 1;
    // For a field at offset 10 with stored_size 8, bytes 10 to 18 are compared, nine bytes in all.
    if (!std::equal(record + field->record_offset, record + field->record_offset + size,
                    old_record + field->record_offset)) {
      return true;
    }
  }
  return false;
}

std::set<TKeyBytes> TRecordEditor::TextKeySet(const uint8_t* record) {
  std::set<TKeyBytes> keys;
  // The set drops a word repeated within one field or across fields, so each word is inserted or
  // deleted once.
  for (TKeyBytes& key : TextKeys(record))
    keys.insert(std::move(key));
  return keys;
}

void TRecordEditor::MoveTextKeys(const std::set<TKeyBytes>& old_keys, const uint8_t* record,
                                 uint32_t slot) {
  // A null record, as on delete, gives no new words, so every old word is removed.
  const std::set<TKeyBytes> new_keys =
      record != nullptr ? TextKeySet(record) : std::set<TKeyBytes>();
  // Only the difference moves. With old {a, b} and new {b, c}, a is deleted, c is inserted and b
  // stays.
  for (const TKeyBytes& key : old_keys) {
    if (!new_keys.contains(key)) DeleteKey(kFullTextIndex, key, slot);
  }
  for (const TKeyBytes& key : new_keys) {
    if (!old_keys.contains(key)) InsertKey(kFullTextIndex, key, slot);
  }
}

void TRecordEditor::AllOrNothing(const std::function<void()>& change) {
  undo_.clear();
  // Each change starts reversible. Delete clears this flag once it begins freeing blocks, which no
  // undo step can restore.
  reversible_ = true;
  try {
    change();
  } catch (...) {
    // Inside a transaction the undo steps are replayed. If the table is in no transaction, or the
    // replay cannot complete, AbandonEdit receives the exception. The original exception is
    // rethrown in every case.
    if (!table_.InTransaction() || !Undo()) table_.AbandonEdit(std::current_exception());
    undo_.clear();
    throw;
  }
  // On success the steps are discarded so that no later failure replays them.
  undo_.clear();
}

bool TRecordEditor::Undo() {
  if (!reversible_) return false;
  // Steps run newest first, the reverse of the order they were done in. The first step that throws
  // ends the replay with false.
  for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
    try {
      (*undo)();
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

uint32_t TRecordEditor::Insert(uint8_t* record, bool unhashed, const TBlobValues& blobs) {
  TDataFile& data = table_.DataFile();
  // The slot is fixed before any key is built, because every key entry and the link field point at
  // it.
  const uint32_t slot = data.RecordSlotFor();
  // The keys are built from the record as it will be stored.
  record[kRecordStatusOffset] = unhashed ? kRecordLiveUnhashed : kRecordLive;
  StoreLE<uint32_t>(record + kRecordLinkOffset, slot);
  if (!unhashed) {
    const TMD5Digest hash = data.ComputeRecordHash(record);
    std::copy(hash.begin(), hash.end(), record + kRecordHashOffset);
  }
  AllOrNothing([&] {
    StoreBlobs(record, nullptr, blobs);
    for (const uint8_t index : KeyIndexes())
      InsertKey(index, Key(index, record), slot);
    MoveTextKeys({}, record, slot);
    // The data file is written last, after the BLOBs, keys and words. The assert checks only in
    // debug builds that it took the offered slot.
    [[maybe_unused]] const uint32_t taken = data.InsertRecord(record, Hashing(unhashed));
    assert(taken == slot && "Invariant: the data file takes the slot it offered");
  });
  return slot;
}

void TRecordEditor::Update(uint32_t slot, const uint8_t* old_record, uint8_t* record, bool unhashed,
                           const TBlobValues& blobs) {
  // A record already marked deleted cannot be updated.
  if (old_record[kRecordStatusOffset] == kRecordDeleted) RaiseDeleted();
  TDataFile& data = table_.DataFile();
  // The first kRecordPrefixSize bytes come from the stored record, so the caller cannot alter the
  // prefix. The link and, when hashed, the hash are then set again.
  std::copy_n(old_record, kRecordPrefixSize, record);
  StoreLE<uint32_t>(record + kRecordLinkOffset, slot);
  if (!unhashed) {
    const TMD5Digest hash = data.ComputeRecordHash(record);
    std::copy(hash.begin(), hash.end(), record + kRecordHashOffset);
  }
  // Words are split only when a text-indexed field changes; read before the
  // old BLOB chains are rewritten.
  const bool text_changes = TextFieldsDiffer(old_record, record);
  const std::set<TKeyBytes> old_text_keys =
      text_changes ? TextKeySet(old_record) : std::set<TKeyBytes>();
  AllOrNothing([&] {
    StoreBlobs(record, old_record, blobs);
    for (const uint8_t index : KeyIndexes()) {
      const std::vector<uint8_t> old_key = Key(index, old_record);
      const std::vector<uint8_t> key = Key(index, record);
      // An unchanged key is left in place. A changed key is deleted and then the new one inserted,
      // and each step pushes its undo.
      if (old_key == key) continue;
      DeleteKey(index, old_key, slot);
      InsertKey(index, key, slot);
    }
    if (text_changes) MoveTextKeys(old_text_keys, record, slot);
    data.UpdateRecord(slot, record, Hashing(unhashed));
  });
}

void TRecordEditor::Delete(uint32_t slot, bool keep_off_free_chain) {
  TDataFile& data = table_.DataFile();
  // The stored record, not a caller's copy, supplies the keys and words to remove.
  std::vector<uint8_t> stored(data.RecordSize());
  data.ReadRecord(slot, stored.data());
  if (stored[kRecordStatusOffset] == kRecordDeleted) RaiseDeleted();
  // A damaged chain stops the delete here, before anything changes.
  const std::vector<uint32_t> blocks = BlobBlocks(stored.data());
  // The old words are split now, while the BLOBs they come from are still intact.
  const std::set<TKeyBytes> old_text_keys = TextKeySet(stored.data());
  AllOrNothing([&] {
    for (const uint8_t index : KeyIndexes())
      DeleteKey(index, Key(index, stored.data()), slot);
    MoveTextKeys(old_text_keys, nullptr, slot);
    data.DeleteRecord(slot, keep_off_free_chain);
    // Freed blocks cannot be taken back: they go once the record has.
    reversible_ = false;
    for (const uint32_t block : blocks)
      table_.BlobFile()->FreeBlock(block);
  });
}

std::vector<uint32_t> TRecordEditor::BlobBlocks(const uint8_t* record) {
  TBlobFile* blobs = table_.BlobFile();
  std::vector<uint32_t> blocks;
  if (blobs == nullptr) return blocks;
  std::set<uint32_t> met;
  for (const TFieldDefinition& field : table_.DataFile().Fields()) {
    // Non-BLOB fields and BLOBs with a location of 0 or below own no blocks.
    const int32_t location = field.IsBlob() ? BlobLocation(field, record) : 0;
    if (location <= 0) continue;
    for (const uint32_t block :
         blobs->OwnedChain(uint32_t(location), BlobChangeNumber(field, record))) {
      // Freeing it twice would link it into the free chain twice.
      if (!met.insert(block).second) RaiseBlobError(TESSIL_MEMOCORRUPT, field);
      blocks.push_back(block);
    }
  }
  return blocks;
}

void TRecordEditor::CheckRecordIDUnused(const uint8_t* record) {
  // An unused RecordID returns quietly. A used one raises a key violation named after the RecordID
  // field.
  if (!RecordIDInUse(record)) return;
  TDataEngine::Instance().RaiseError(TESSIL_KEYVIOL,
                                     {.table = display_name_, .index = RecordIDField().name});
}

bool TRecordEditor::RecordIDInUse(const uint8_t* record) {
  TDataFile& data = table_.DataFile();
  // Every RecordID given out so far is at most the last one.
  if (RecordIDOf(record) > data.LastRecordID()) return false;
  TIndexFile& index_file = table_.IndexFile();
  for (const uint8_t index : KeyIndexes()) {
    // An index on the RecordID field alone answers with one lookup, and the first such index
    // decides.
    if (index_file.Definition(index).fields != std::vector<uint16_t>{kRecordIDFieldNumber})
      continue;
    TIndexPath path;
    return index_file.FindKey(index, Key(index, record).data(), path);
  }
  // Without such an index, every slot from 1 up to NextRecordNumber is read. Live records are
  // compared, so the cost grows with the table.
  std::vector<uint8_t> stored(data.RecordSize());
  for (uint32_t slot = 1; slot < data.NextRecordNumber(); ++slot) {
    data.ReadRecord(slot, stored.data());
    if (stored[kRecordStatusOffset] != kRecordDeleted &&
        RecordIDOf(stored.data()) == RecordIDOf(record)) {
      return true;
    }
  }
  return false;
}

void TRecordEditor::RaiseDeleted() const {
  TDataEngine::Instance().RaiseError(TESSIL_KEYORRECDELETED, {.table = display_name_});
}

}  // namespace tessil
