// What the cursor tests share: a table "people" with indexes of every kind,
// rows written the way record editing will write them (the record, then its
// key in every index, under the write bracket), and a model of the rows: the
// order each index must show them in, worked out without the engine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/coding.h"
#include "engine/core/names.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "tests/engine/index/test_definitions.h"
#include "tests/engine/tables/table_test_support.h"

namespace tessil {

struct TPerson {
  int32_t id = 0;
  std::string name{};  // empty: NULL
  int32_t score = 0;
  std::string city{};
  int32_t record_id = 0;  // given by the insert
  uint32_t slot = 0;
};

// The indexes of "people", by number.
inline constexpr uint8_t kById = 0;         // Id, unique
inline constexpr uint8_t kByName = 1;       // Name
inline constexpr uint8_t kByCityScore = 2;  // City, Score
inline constexpr uint8_t kByScoreDesc = 3;  // Score, descending
inline constexpr uint8_t kByNameCI = 4;     // Name, case-insensitive
inline constexpr uint8_t kPeopleIndexes[] = {kById, kByName, kByCityScore, kByScoreDesc, kByNameCI};
inline constexpr const char* kPeople = "people";

inline TTableDefinition PeopleTable() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Name", kTypeString, 20),
                       MakeField(3, "Score", kTypeInteger), MakeField(4, "City", kTypeString, 10)};
  definition.indexes = {MakeIndex("", {1}, true), MakeIndex("ByName", {2}, false),
                        MakeIndex("ByCityScore", {4, 3}, false),
                        MakeIndex("ByScoreDesc", {3}, false, TKeyCompression::kFull, {true}),
                        MakeIndex("ByNameCI", {2}, false, TKeyCompression::kDuplicate)};
  definition.indexes[kByNameCI].case_insensitive = true;
  // Small pages: a few dozen rows make trees of several levels.
  definition.attributes.index_page_size = 1024;
  return definition;
}

inline std::vector<uint8_t> RecordOf(const std::vector<TFieldDefinition>& fields,
                                     uint32_t record_size, const TPerson& person) {
  std::vector<uint8_t> record(record_size);
  SetIntegerField(fields[0], record.data(), person.id);
  SetStringField(fields[1], record.data(), person.name, 0);
  SetIntegerField(fields[2], record.data(), person.score);
  SetStringField(fields[3], record.data(), person.city, 0);
  StoreLE<int32_t>(record.data() + kRecordIDOffset, person.record_id);
  return record;
}

inline int32_t IdOf(const uint8_t* record) {
  return LoadLE<int32_t>(record + kRecordPrefixSize + 1);
}

// Writes rows of "people" through the shared table, as a cursor's edit will.
class TPeopleWriter {
 public:
  explicit TPeopleWriter(TDataTable& table) : table_(table) {}

  void Insert(TPerson& person) {
    Write([&](TDataFile& data) {
      std::vector<uint8_t> record = RecordOf(data.Fields(), data.RecordSize(), person);
      person.slot = data.InsertRecord(record.data());
      person.record_id = LoadLE<int32_t>(record.data() + kRecordIDOffset);
      ForEachKey(record.data(), [&](uint8_t index, const TKeyBytes& key) {
        table_.IndexFile().InsertKey(index, key.data(), person.slot);
      });
    });
  }
  void Delete(uint32_t slot) {
    Write([&](TDataFile& data) {
      std::vector<uint8_t> record(data.RecordSize());
      data.ReadRecord(slot, record.data());
      ForEachKey(record.data(), [&](uint8_t index, const TKeyBytes& key) {
        table_.IndexFile().DeleteKey(index, key.data());
      });
      data.DeleteRecord(slot);
    });
  }
  // Gives the row in `person.slot` the other values of `person`.
  void Update(const TPerson& person) {
    Write([&](TDataFile& data) {
      std::vector<uint8_t> old(data.RecordSize());
      data.ReadRecord(person.slot, old.data());
      std::vector<uint8_t> record = RecordOf(data.Fields(), data.RecordSize(), person);
      StoreLE<int32_t>(record.data() + kRecordIDOffset,
                       LoadLE<int32_t>(old.data() + kRecordIDOffset));
      ForEachKey(old.data(), [&](uint8_t index, const TKeyBytes& old_key) {
        TKeyBytes key(old_key.size());
        table_.IndexFile().BuildKey(index, record.data(), key.data());
        table_.IndexFile().ReplaceKey(index, old_key.data(), key.data(), person.slot);
      });
      data.UpdateRecord(person.slot, record.data());
    });
  }

 private:
  template <typename Change>
  void Write(Change change) {
    table_.BeginWrite();
    change(table_.DataFile());
    table_.WriteChanges({.force_data_header = true});
    table_.EndWrite();
  }
  template <typename Visit>
  void ForEachKey(const uint8_t* record, Visit visit) {
    for (uint8_t index : kPeopleIndexes) {
      TKeyBytes key(table_.IndexFile().Definition(index).key_size);
      table_.IndexFile().BuildKey(index, record, key.data());
      visit(index, key);
    }
  }

  TDataTable& table_;
};

inline std::string Upper(std::string text) {
  for (char& c : text)
    c = AsciiUpper(c);
  return text;
}

// The rows in the order of `index` (kNaturalOrder: by slot).
inline std::vector<TPerson> Ordered(std::vector<TPerson> rows, uint8_t index) {
  const auto by = [&](auto key) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const TPerson& a, const TPerson& b) { return key(a) < key(b); });
  };
  switch (index) {
    case kById:
      by([](const TPerson& p) { return p.id; });
      break;
    case kByName:
      by([](const TPerson& p) { return std::tie(p.name, p.record_id); });
      break;
    case kByCityScore:
      by([](const TPerson& p) { return std::tie(p.city, p.score, p.record_id); });
      break;
    case kByScoreDesc:
      by([](const TPerson& p) { return std::make_pair(-int64_t(p.score), p.record_id); });
      break;
    case kByNameCI:
      by([](const TPerson& p) { return std::make_pair(Upper(p.name), p.record_id); });
      break;
    default:
      by([](const TPerson& p) { return p.slot; });
  }
  return rows;
}

inline std::vector<int32_t> IdsOf(const std::vector<TPerson>& rows) {
  std::vector<int32_t> ids;
  for (const TPerson& row : rows)
    ids.push_back(row.id);
  return ids;
}

// Every record a cursor shows from where it stands, by GetNextRecord (or
// GetPriorRecord), as ids.
inline std::vector<int32_t> ReadIds(TDataCursor& cursor, bool forward = true) {
  std::vector<int32_t> ids;
  std::vector<uint8_t> record(cursor.RecordSize());
  while ((forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data())) ==
         0) {
    ids.push_back(IdOf(record.data()));
  }
  return ids;
}

// A session with a folder holding "people", open for writing rows.
class CursorTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    folder_object_ = &OpenFolder(*session_);
    TDataTable& created = folder_object_->CreateTableObject(kPeople, PeopleTable());
    folder_object_->CloseTableObject(created);
    table_ = &folder_object_->OpenTableByName(kPeople, {});
    writer_ = std::make_unique<TPeopleWriter>(*table_);
  }
  void TearDown() override {
    writer_.reset();
    if (table_ != nullptr) folder_object_->CloseTableObject(*table_);
    TableTest::TearDown();
  }

  std::unique_ptr<TDataCursor> OpenCursor(uint8_t index = kById) const {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
    cursor->SetTableName(kPeople);
    cursor->OpenCursor();
    cursor->SwitchIndexNumber(index);
    return cursor;
  }
  TPerson Add(int32_t id, std::string name, int32_t score = 0, std::string city = "") {
    TPerson person{.id = id, .name = std::move(name), .score = score, .city = std::move(city)};
    writer_->Insert(person);
    rows_.push_back(person);
    return person;
  }
  void Remove(size_t row) {
    writer_->Delete(rows_[row].slot);
    rows_.erase(rows_.begin() + std::ptrdiff_t(row));
  }
  void UseStrictChangeDetection(bool strict) const {
    TSessionSettings settings = session_->Settings();
    settings.strict_change_detection = strict;
    session_->SetSettings(settings);
  }
  // Inserts `people` through a session of its own, as another program would.
  void AddElsewhere(std::vector<TPerson> people) {
    TDataTable& table = OpenFolder(*other_session_).OpenTableByName(kPeople, {});
    TPeopleWriter writer(table);
    for (TPerson& person : people)
      writer.Insert(person);
    table.Folder().CloseTableObject(table);
  }
  // A record of "people" holding `person`'s values, for searches.
  std::vector<uint8_t> Values(const TPerson& person) const {
    return RecordOf(table_->DataFile().Fields(), table_->DataFile().RecordSize(), person);
  }

  TDataDirectory* folder_object_ = nullptr;
  TDataTable* table_ = nullptr;
  std::unique_ptr<TPeopleWriter> writer_;
  std::vector<TPerson> rows_;  // the model: the live rows
};

}  // namespace tessil
