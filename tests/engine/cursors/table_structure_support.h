// What the tests of creating, copying and restructuring tables share: a
// table "items" (Id, Name, Score, Notes memo) written through a cursor, the
// rows read back as text, and a check that every index of a table holds
// exactly the keys of its records, in order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "tests/engine/index/test_definitions.h"
#include "tests/engine/tables/table_test_support.h"

namespace tessil {

inline constexpr const char* kItems = "items";

struct TItem {
  int32_t id = 0;
  std::string name{};  // empty: NULL
  int32_t score = 0;
  std::string notes{};  // the memo; empty: NULL
};

// Id (unique primary), Name String(20), Score, Notes memo; a secondary
// index on Name, small index pages.
inline TTableDefinition ItemsTable() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Name", kTypeString, 20),
                       MakeField(3, "Score", kTypeInteger),
                       MakeField(4, "Notes", kTypeBlob, 0, kSubTypeMemo)};
  definition.indexes = {MakeIndex("", {1}, true), MakeIndex("ByName", {2}, false)};
  definition.attributes.index_page_size = 1024;
  return definition;
}

// The error code `action` raises; 0 for none.
template <typename Action>
uint16_t ErrorOf(Action action) {
  try {
    action();
  } catch (const ETESSILEngineError& error) {
    return error.ErrorCode();
  }
  return 0;
}

// The whole value of BLOB field `number` of `record`, read through `cursor`.
inline std::string BlobText(TDataCursor& cursor, uint32_t number, uint8_t* record) {
  const int32_t size = cursor.OpenBlob(number, record, false, TBlobOpenMode::kRead, false);
  std::string text(size_t(size), '\0');
  cursor.ReadBlob(number, record, false, uint32_t(size), reinterpret_cast<uint8_t*>(text.data()),
                  0);
  cursor.CloseBlob(number, record, false);
  return text;
}

class TableStructureTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    folder_object_ = &OpenFolder(*session_);
  }

  // A closed cursor on `name`, exclusive unless asked otherwise.
  std::unique_ptr<TDataCursor> Cursor(const std::string& name = kItems,
                                      bool exclusive = true) const {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*folder_object_);
    cursor->SetTableName(name);
    cursor->SetOptions({.exclusive = exclusive});
    return cursor;
  }
  std::unique_ptr<TDataCursor> OpenCursor(const std::string& name = kItems) const {
    std::unique_ptr<TDataCursor> cursor = Cursor(name);
    cursor->OpenCursor();
    return cursor;
  }
  void Create(const TTableDefinition& definition, const std::string& name = kItems) const {
    Cursor(name)->CreateTable(definition);
  }
  // Inserts `items` through `cursor`, BLOB values included.
  static void Insert(TDataCursor& cursor, const std::vector<TItem>& items) {
    std::vector<uint8_t> record(cursor.RecordSize());
    for (const TItem& item : items) {
      cursor.InitRecord(record.data());
      SetIntegerField(cursor.Field(1), record.data(), item.id);
      if (!item.name.empty()) SetStringField(cursor.Field(2), record.data(), item.name, 0);
      SetIntegerField(cursor.Field(3), record.data(), item.score);
      if (!item.notes.empty()) {
        cursor.OpenBlob(4, record.data(), false, TBlobOpenMode::kReadWrite, true);
        cursor.WriteBlob(4, record.data(), false, uint32_t(item.notes.size()),
                         reinterpret_cast<const uint8_t*>(item.notes.data()), 0);
      }
      cursor.InsertRecord(record.data());
      cursor.FreeBlobs(true);
    }
  }
  void CreateItems(const std::vector<TItem>& items,
                   const TTableDefinition& definition = ItemsTable()) const {
    Create(definition);
    Insert(*OpenCursor(), items);
  }

  // Every record of `cursor`'s table in its current order, one text line per
  // record: the RecordID, then each field's value ("-" for NULL; a BLOB's
  // text).
  static std::vector<std::string> Rows(TDataCursor& cursor) {
    std::vector<std::string> rows;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.MoveToBeginning();
    while (cursor.GetNextRecord(record.data()) == 0) {
      std::string row = std::to_string(LoadLE<int32_t>(record.data() + kRecordIDOffset));
      for (uint32_t number = 1; number <= cursor.FieldCount(); ++number)
        row += "|" + ValueOf(cursor, number, record.data());
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> Rows(const std::string& name = kItems) const {
    return Rows(*OpenCursor(name));
  }
  static std::string ValueOf(TDataCursor& cursor, uint32_t number, uint8_t* record) {
    const TFieldDefinition& field = cursor.Field(number);
    if (!field.IsBlob()) return FieldValueText(field, record).value_or("-");
    const std::string text = BlobText(cursor, number, record);
    return text.empty() ? "-" : text;
  }

  // Every index of the table `name` (full-text aside), walked by a cursor,
  // shows its live records in the order their keys give, and counts as
  // many keys as there are records.
  void ExpectIndexesMatchRecords(const std::string& name = kItems) const {
    std::unique_ptr<TDataCursor> cursor = OpenCursor(name);
    std::vector<std::vector<uint8_t>> records;
    cursor->SwitchIndexNumber(kNaturalOrder);
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->MoveToBeginning();
    // Physical order shows deleted slots too.
    while (cursor->GetNextRecord(record.data()) == 0) {
      if (record[kRecordStatusOffset] != kRecordDeleted) records.push_back(record);
    }
    for (uint8_t index = 0; index <= cursor->SecondaryIndexCount(); ++index) {
      SCOPED_TRACE("index " + std::to_string(index));
      cursor->SwitchIndexNumber(index);
      std::vector<std::pair<TKeyBytes, int32_t>> expected;
      for (const std::vector<uint8_t>& live : records)
        expected.emplace_back(cursor->BuildKey(live.data()), RecordIDOf(live.data()));
      std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        return cursor->CompareKeys(a.first.data(), b.first.data()) < 0;
      });
      std::vector<int32_t> expected_ids;
      for (const auto& entry : expected)
        expected_ids.push_back(entry.second);
      std::vector<int32_t> shown;
      cursor->MoveToBeginning();
      while (cursor->GetNextRecord(record.data()) == 0)
        shown.push_back(RecordIDOf(record.data()));
      EXPECT_EQ(shown, expected_ids);
      EXPECT_EQ(cursor->GetRecordCount(), int32_t(records.size()));
    }
  }
  static int32_t RecordIDOf(const uint8_t* record) {
    return LoadLE<int32_t>(record + kRecordIDOffset);
  }
  bool FileExists(const std::string& file) const {
    return std::filesystem::exists(folder_.Path() + "/" + file);
  }

  TDataDirectory* folder_object_ = nullptr;
};

}  // namespace tessil
