/*
 * Builds table rows from a seed number and writes them through an in-memory data file, index file
 * and optional BLOB file, which share one owner object. Free helpers turn the seed into scalar
 * values and BLOB contents. InsertRow, UpdateRow and DeleteRow pair each record change with taking
 * its keys out of, or putting them into, every defined index and the full-text index. The BLOB
 * file exists only after Create or Open finds BLOB fields, and every BLOB step is skipped without
 * it.
 */
#include "fuzz/fuzz_table.h"

#include <string>

#include "consts/data_types.h"
#include "engine/core/date_time.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "engine/tables/table_file_names.h"

namespace tessil {
namespace {

constexpr const char* kMemoWords[] = {"alpha", "beta", "gamma", "delta", "the", "river", "stone"};

// `length` bytes of a pattern that depends on `seed`.
std::vector<uint8_t> PatternOf(int seed, size_t length) {
  std::vector<uint8_t> bytes(length);
  // The seed is spread by a multiply-add, so neighbouring seeds start from different states. Each
  // byte then advances the state and keeps bits 16 to 23. For seed 0 the state starts at 1 and the
  // first byte is 198.
  uint32_t state = uint32_t(seed) * 2654435761u + 1;
  for (uint8_t& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = uint8_t(state >> 16);
  }
  return bytes;
}

// Words for memos and names, repeated so that compression has work to do.
std::string TextOf(int seed, size_t words) {
  std::string text;
  for (size_t i = 0; i < words; ++i)
    text += std::string(kMemoWords[(size_t(seed) + i * i) % std::size(kMemoWords)]) + " ";
  return text;
}

void SetText(const TFieldDefinition& field, std::vector<uint8_t>& record, int seed) {
  const std::string text = field.sub_type == kSubTypeGuid
                               ? "{" + std::to_string(seed * 7919) + "-ABCD}"
                               : TextOf(seed, 1) + std::to_string(seed);
  // One seed in nine, such as 4, 13 or 22, leaves the field NULL instead of writing the text.
  if (seed % 9 == 4) {
    SetFieldNull(field, record.data());
  } else {
    SetStringField(field, record.data(), text, 0);
  }
}

void SetScalar(const TFieldDefinition& field, std::vector<uint8_t>& record, int seed) {
  uint8_t* at = record.data();
  switch (field.data_type) {
    case kTypeString:
      SetText(field, record, seed);
      break;
    case kTypeDate:
      // The day is capped at 28, so every month gives a real date. Seed 41 gives 1991-06-14.
      SetIntegerField(field, at, DayNumber({1990 + seed % 40, 1 + seed % 12, 1 + seed % 28}));
      break;
    case kTypeFloat:
      SetFloatField(field, at, seed * (field.sub_type == kSubTypeCurrency ? 0.25 : -1.5));
      break;
    case kTypeTimestamp:
      SetFloatField(field, at, (730000.0 + seed) * kMillisecondsPerDay + seed * 1001.0);
      break;
    case kTypeTime:
      // The cast to int64_t keeps seed*1234 from overflowing, and taking it modulo one day keeps
      // the value a time of day.
      SetIntegerField(field, at, int64_t(seed) * 1234 % kMillisecondsPerDay);
      break;
    case kTypeBcd:
      SetBcdField(field, at, std::to_string(seed * 37 - 500) + ".25");
      break;
    case kTypeBytes:
    case kTypeVarBytes:
      SetFieldBytes(field, at, PatternOf(seed, field.stored_size));
      break;
    case kTypeLargeInt:
      SetIntegerField(field, at, int64_t(seed) * 1'000'000'007LL);
      break;
    case kTypeSmallInt:
      SetIntegerField(field, at, -100 * seed);
      break;
    default:  // Boolean, Integer, AutoInc, Word
      SetIntegerField(field, at, seed);
      break;
  }
}

}  // namespace

TFuzzTable::TFuzzTable(const std::string& name, const std::string& password)
    : name_(name), owner_(name, password), data_(owner_), index_(owner_, data_) {
  data_.SetFileName(TableFileName("", name, TTableFileKind::kData));
  index_.SetFileName(TableFileName("", name, TTableFileKind::kIndex));
  data_.SetInMemory(true);
  index_.SetInMemory(true);
}

TFuzzTable::~TFuzzTable() {
  CloseFiles();
}

void TFuzzTable::CloseFiles() {
  if (blobs_) blobs_->Close();
  index_.Close();
  data_.Close();
}

void TFuzzTable::Create(TTableDefinition definition) {
  const uint32_t record_size = ValidateTableDefinition(definition, name_);
  TPasswordCheck check{};
  // For an encrypted table, the check value of its password goes to owner_ before the data file is
  // created with it. A clear table passes a value-initialized check.
  if (definition.attributes.encrypted) {
    check = TDataPassword(definition.attributes.password).CheckValue();
    owner_.FindTablePassword(check);
  }
  data_.Create(definition, record_size, check);
  index_.Create(definition);
  // The BLOB file is made only after the data file, because it needs the data file's BLOB field
  // count and block size.
  if (data_.BlobFieldCount() == 0) return;
  OpenBlobs();
  blobs_->Create();
}

void TFuzzTable::Open() {
  data_.OpenDataFile();
  index_.OpenIndexFile();
  if (data_.BlobFieldCount() == 0) return;
  OpenBlobs();
  blobs_->OpenBlobFile();
}

void TFuzzTable::OpenBlobs() {
  blobs_ = std::make_unique<TBlobFile>(owner_, data_.BlobBlockSize());
  blobs_->SetFileName(TableFileName("", name_, TTableFileKind::kBlob));
  blobs_->SetInMemory(true);
}

void TFuzzTable::Flush() {
  data_.FlushBuffers(false);
  index_.FlushBuffers(false);
  if (blobs_) blobs_->FlushBuffers(false);
  data_.WriteHeader(false);
  data_.WriteFieldDefinitions(false);
  index_.WriteHeader(false);
  index_.WriteDefinitions(false);
  if (blobs_) blobs_->WriteHeader(false);
}

uint32_t TFuzzTable::InsertRow(int seed) {
  std::vector<uint8_t> record(data_.RecordSize());
  FillRecord(seed, record);
  const uint32_t slot = data_.InsertRecord(record.data());
  AddKeys(record, slot);
  return slot;
}

void TFuzzTable::UpdateRow(uint32_t slot, int seed) {
  std::vector<uint8_t> record(data_.RecordSize());
  data_.ReadRecord(slot, record.data());
  // Old keys come out before FillRecord, because FillBlob writes over the old BLOB chains, and the
  // old row's full-text keys are read from those chains.
  RemoveKeys(record);
  FillRecord(seed, record);
  data_.UpdateRecord(slot, record.data());
  AddKeys(record, slot);
}

void TFuzzTable::DeleteRow(uint32_t slot) {
  std::vector<uint8_t> record(data_.RecordSize());
  data_.ReadRecord(slot, record.data());
  // Keys are removed while the BLOB chains still hold the text that TextKeys reads; the chains are
  // freed only afterwards.
  RemoveKeys(record);
  for (const TFieldDefinition& field : data_.Fields()) {
    const int32_t location = field.IsBlob() ? BlobLocation(field, record.data()) : 0;
    if (blobs_ && location > 0) blobs_->FreeBlob(uint32_t(location));
  }
  data_.DeleteRecord(slot);
}

void TFuzzTable::FillRecord(int seed, std::vector<uint8_t>& record) {
  for (const TFieldDefinition& field : data_.Fields()) {
    if (field.IsBlob()) {
      FillBlob(field, seed, record);
    } else {
      // Adding the field number gives each field of a row its own seed: row 3 sets field 6 from
      // seed 9. BLOB fields use the row seed itself.
      SetScalar(field, record, seed + field.field_number);
    }
  }
}

void TFuzzTable::FillBlob(const TFieldDefinition& field, int seed, std::vector<uint8_t>& record) {
  if (!blobs_) return;
  // A NULL field has no chain to reuse, so 0 is passed as the old location.
  const int32_t old = IsFieldNull(field, record.data()) ? 0 : BlobLocation(field, record.data());
  std::vector<uint8_t> value;
  if (field.sub_type == kSubTypeMemo) {
    // Memos get seed*53 mod 400 words, for example 24 words for seed 8. Other BLOBs get seed*37
    // mod 700 bytes, and an empty value when the seed is a multiple of three.
    const std::string text = TextOf(seed, size_t(seed * 53 % 400));
    value.assign(text.begin(), text.end());
  } else if (seed % 3 != 0) {
    value = PatternOf(seed, size_t(seed * 37 % 700));
  }
  // A fresh change number from the data file goes with each write and is stored beside the
  // location; TextKeys hands it back to ReadBlob.
  const uint32_t change = data_.TakeNextBlobChange();
  const uint32_t first = blobs_->WriteBlob(value, change, field, old > 0 ? uint32_t(old) : 0);
  // A first block of 0 means no chain holds the value, so the field is set NULL rather than
  // pointing at block 0.
  if (first == 0) {
    SetFieldNull(field, record.data());
  } else {
    SetBlobLocation(field, record.data(), int32_t(first), change);
  }
}

TKeyBytes TFuzzTable::Key(uint8_t index, const std::vector<uint8_t>& record) {
  TKeyBytes key(index_.Layout(index).KeySize());
  index_.BuildKey(index, record.data(), key.data());
  return key;
}

void TFuzzTable::AddKeys(const std::vector<uint8_t>& record, uint32_t slot) {
  // Ordinary indexes are numbered below kFullTextIndex; undefined numbers are skipped.
  for (uint8_t index = 0; index < kFullTextIndex; ++index) {
    if (index_.IsDefined(index)) index_.InsertKey(index, Key(index, record).data(), slot);
  }
  for (const TKeyBytes& key : TextKeys(record))
    index_.InsertKey(kFullTextIndex, key.data(), slot);
}

void TFuzzTable::RemoveKeys(const std::vector<uint8_t>& record) {
  for (uint8_t index = 0; index < kFullTextIndex; ++index) {
    if (index_.IsDefined(index)) index_.DeleteKey(index, Key(index, record).data());
  }
  for (const TKeyBytes& key : TextKeys(record))
    index_.DeleteKey(kFullTextIndex, key.data());
}

std::vector<TKeyBytes> TFuzzTable::TextKeys(const std::vector<uint8_t>& record) {
  std::vector<TKeyBytes> keys;
  if (!index_.IsDefined(kFullTextIndex)) return keys;
  const TTextIndexParameters parameters = index_.ReadTextIndexParameters();
  // The record ID, read little-endian at kRecordIDOffset, is passed with each field's text to
  // TextIndexKeys.
  const int32_t record_id = LoadLE<int32_t>(record.data() + kRecordIDOffset);
  for (uint16_t number : index_.Definition(kFullTextIndex).fields) {
    const TFieldDefinition* field = data_.FieldByNumber(number);
    if (field == nullptr || IsFieldNull(*field, record.data())) continue;
    std::string text;
    if (field->IsBlob()) {
      if (!blobs_) continue;
      // The text is read from the chain at the stored location, using its stored change number. A
      // read that gives no value leaves the text empty.
      const auto value = blobs_->ReadBlob(uint32_t(BlobLocation(*field, record.data())),
                                          BlobChangeNumber(*field, record.data()), *field);
      if (value) text.assign(value->begin(), value->end());
    } else {
      text = GetStringField(*field, record.data()).value_or("");
    }
    for (TKeyBytes& key : index_.TextIndexKeys(number, text, record_id, parameters))
      keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace tessil
