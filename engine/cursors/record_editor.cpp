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

}  // namespace

TRecordEditor::TRecordEditor(TDataTable& table, std::string display_name)
    : table_(table), display_name_(std::move(display_name)) {}

std::vector<uint8_t> TRecordEditor::KeyIndexes() const {
  std::vector<uint8_t> indexes;
  for (uint8_t index = 0; index < kFullTextIndex; ++index) {
    if (table_.IndexFile().IsDefined(index)) indexes.push_back(index);
  }
  return indexes;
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
    if (old_record != nullptr && Key(index, old_record) == key) continue;
    TIndexPath path;
    if (!index_file.FindKey(index, key.data(), path)) continue;
    const std::string& name = index_file.Definition(index).name;
    TDataEngine::Instance().RaiseError(
        TESSIL_KEYVIOL,
        {.table = display_name_, .index = name.empty() ? kPrimaryIndexDisplayName : name});
  }
}

std::string TRecordEditor::TextOf(const TFieldDefinition& field, const uint8_t* record) {
  if (!field.IsBlob()) return GetStringField(field, record).value_or(std::string());
  const int32_t location = BlobLocation(field, record);
  TBlobFile* blobs = table_.BlobFile();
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
  if (!index_file.IsDefined(kFullTextIndex)) return {};
  const TTextIndexParameters parameters = index_file.ReadTextIndexParameters();
  std::vector<std::vector<uint8_t>> keys;
  for (const uint16_t number : index_file.Definition(kFullTextIndex).fields) {
    const TFieldDefinition* field = table_.DataFile().FieldByNumber(number);
    if (field == nullptr) index_file.RaiseIndexCorrupt();
    std::vector<TKeyBytes> words =
        index_file.TextIndexKeys(number, TextOf(*field, record), RecordIDOf(record), parameters);
    keys.insert(keys.end(), words.begin(), words.end());
  }
  return keys;
}

void TRecordEditor::InsertKey(uint8_t index, const std::vector<uint8_t>& key, uint32_t slot) {
  table_.IndexFile().InsertKey(index, key.data(), slot);
  undo_.push_back([this, index, key] { table_.IndexFile().DeleteKey(index, key.data()); });
}

void TRecordEditor::DeleteKey(uint8_t index, const std::vector<uint8_t>& key, uint32_t slot) {
  table_.IndexFile().DeleteKey(index, key.data());
  undo_.push_back(
      [this, index, key, slot] { table_.IndexFile().InsertKey(index, key.data(), slot); });
}

void TRecordEditor::MoveTextKeys(const uint8_t* old_record, const uint8_t* record, uint32_t slot) {
  std::set<TKeyBytes> old_keys;
  std::set<TKeyBytes> new_keys;
  if (old_record != nullptr)
    for (TKeyBytes& key : TextKeys(old_record))
      old_keys.insert(std::move(key));
  if (record != nullptr)
    for (TKeyBytes& key : TextKeys(record))
      new_keys.insert(std::move(key));
  for (const TKeyBytes& key : old_keys) {
    if (!new_keys.contains(key)) DeleteKey(kFullTextIndex, key, slot);
  }
  for (const TKeyBytes& key : new_keys) {
    if (!old_keys.contains(key)) InsertKey(kFullTextIndex, key, slot);
  }
}

void TRecordEditor::AllOrNothing(const std::function<void()>& change) {
  undo_.clear();
  try {
    change();
  } catch (...) {
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
      try {
        (*undo)();
      } catch (const std::exception&) {
        // The caches can no longer be trusted: the next bracket reads the
        // files again, where nothing of this edit was written.
        table_.DiscardCaches(false, true, true);
        break;
      }
    }
    undo_.clear();
    throw;
  }
  undo_.clear();
}

uint32_t TRecordEditor::Insert(uint8_t* record, bool unhashed) {
  TDataFile& data = table_.DataFile();
  const uint32_t slot = data.RecordSlotFor();
  // The keys are built from the record as it will be stored.
  record[kRecordStatusOffset] = unhashed ? kRecordLiveUnhashed : kRecordLive;
  StoreLE<uint32_t>(record + kRecordLinkOffset, slot);
  if (!unhashed) {
    const TMD5Digest hash = data.ComputeRecordHash(record);
    std::copy(hash.begin(), hash.end(), record + kRecordHashOffset);
  }
  AllOrNothing([&] {
    for (const uint8_t index : KeyIndexes())
      InsertKey(index, Key(index, record), slot);
    MoveTextKeys(nullptr, record, slot);
    [[maybe_unused]] const uint32_t taken = data.InsertRecord(record, unhashed);
    assert(taken == slot && "Invariant: the data file takes the slot it offered");
  });
  return slot;
}

void TRecordEditor::Update(uint32_t slot, const uint8_t* old_record, uint8_t* record,
                           bool unhashed) {
  if (old_record[kRecordStatusOffset] == kRecordDeleted) RaiseDeleted();
  TDataFile& data = table_.DataFile();
  std::copy_n(old_record, kRecordPrefixSize, record);
  StoreLE<uint32_t>(record + kRecordLinkOffset, slot);
  if (!unhashed) {
    const TMD5Digest hash = data.ComputeRecordHash(record);
    std::copy(hash.begin(), hash.end(), record + kRecordHashOffset);
  }
  AllOrNothing([&] {
    for (const uint8_t index : KeyIndexes()) {
      const std::vector<uint8_t> old_key = Key(index, old_record);
      const std::vector<uint8_t> key = Key(index, record);
      if (old_key == key) continue;
      DeleteKey(index, old_key, slot);
      InsertKey(index, key, slot);
    }
    MoveTextKeys(old_record, record, slot);
    data.UpdateRecord(slot, record, unhashed);
  });
}

void TRecordEditor::Delete(uint32_t slot, bool keep_off_free_chain) {
  TDataFile& data = table_.DataFile();
  std::vector<uint8_t> stored(data.RecordSize());
  data.ReadRecord(slot, stored.data());
  if (stored[kRecordStatusOffset] == kRecordDeleted) RaiseDeleted();
  AllOrNothing([&] {
    for (const uint8_t index : KeyIndexes())
      DeleteKey(index, Key(index, stored.data()), slot);
    MoveTextKeys(stored.data(), nullptr, slot);
  });
  // The chains go once nothing can fail any more that would need them back.
  if (TBlobFile* blobs = table_.BlobFile()) {
    for (const TFieldDefinition& field : data.Fields()) {
      const int32_t location = field.IsBlob() ? BlobLocation(field, stored.data()) : 0;
      if (location > 0) blobs->FreeBlob(uint32_t(location));
    }
  }
  data.DeleteRecord(slot, keep_off_free_chain);
}

void TRecordEditor::RaiseDeleted() const {
  TDataEngine::Instance().RaiseError(TESSIL_KEYORRECDELETED, {.table = display_name_});
}

}  // namespace tessil
