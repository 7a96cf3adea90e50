// What the table and folder tests share: a table of one Integer field, rows
// inserted the way a cursor would (record, primary key, written under the
// write bracket), and reading the record count under the read bracket.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/coding.h"
#include "engine/core/data_session.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/locking/locking_test_support.h"
#include "tests/platform/temp_folder.h"

namespace tessil {

// A table "name" of one Integer field "Value".
inline TTableDefinition CounterTable() {
  TTableDefinition definition;
  TFieldDefinition value;
  value.field_number = 1;
  value.name = "Value";
  value.data_type = kTypeInteger;
  definition.fields = {value};
  return definition;
}

inline void CreateCounterTable(TDataDirectory& folder, const std::string& name) {
  TDataTable& table = folder.CreateTableObject(name, CounterTable());
  folder.CloseTableObject(table);
}

// Puts a row with `value` and its primary key into the table's caches,
// leaving the writing to the caller; returns the slot.
inline uint32_t CacheRow(TDataTable& table, int32_t value) {
  TDataFile& data = table.DataFile();
  std::vector<uint8_t> record(data.RecordSize());
  SetIntegerField(data.Fields()[0], record.data(), value);
  const uint32_t slot = data.InsertRecord(record.data());
  std::vector<uint8_t> key(table.IndexFile().Definition(kPrimaryIndex).key_size);
  table.IndexFile().BuildKey(kPrimaryIndex, record.data(), key.data());
  table.IndexFile().InsertKey(kPrimaryIndex, key.data(), slot);
  return slot;
}

// Inserts a row with `value` and its primary key; returns the slot.
inline uint32_t InsertRow(TDataTable& table, int32_t value) {
  table.BeginWrite();
  const uint32_t slot = CacheRow(table, value);
  table.WriteChanges({.force_data_header = true});
  table.EndWrite();
  return slot;
}

// The value in `slot`, read under the read bracket.
inline int64_t ReadValue(TDataTable& table, uint32_t slot) {
  table.BeginRead();
  std::vector<uint8_t> record(table.DataFile().RecordSize());
  table.DataFile().ReadRecord(slot, record.data());
  table.EndRead();
  return GetIntegerField(table.DataFile().Fields()[0], record.data()).value_or(-1);
}

// Rewrites `slot` with `value` under the write bracket.
inline void UpdateValue(TDataTable& table, uint32_t slot, int64_t value) {
  table.BeginWrite();
  std::vector<uint8_t> record(table.DataFile().RecordSize());
  table.DataFile().ReadRecord(slot, record.data());
  SetIntegerField(table.DataFile().Fields()[0], record.data(), value);
  table.DataFile().UpdateRecord(slot, record.data());
  table.WriteChanges();
  table.EndWrite();
}

// Adds one to the value in `slot` the way a cursor's edit does: the record
// lock first (its read bracket, left open on success, covers reading the
// record), then the change under the write bracket, then the unlock. Needs
// the session's StrictChangeDetection off.
inline int64_t IncrementValue(TDataTable& table, uint32_t slot) {
  table.Locks().LockRecord(slot);
  std::vector<uint8_t> record(table.DataFile().RecordSize());
  table.DataFile().ReadRecord(slot, record.data());
  table.EndRead();
  const int64_t value =
      GetIntegerField(table.DataFile().Fields()[0], record.data()).value_or(0) + 1;
  UpdateValue(table, slot, value);
  table.Locks().UnlockRecord(slot);
  return value;
}

// The record count as the table sees it at its next read bracket.
inline uint32_t CountRecords(TDataTable& table) {
  table.BeginRead();
  const uint32_t count = table.DataFile().RecordCount();
  table.EndRead();
  return count;
}

// Checks at a read bracket that `table` holds `values` in slots 1 on, each
// record live, with its slot as RecordID and the hash of its fields, and that
// the record count and the primary index's key count agree with them.
inline void ExpectRecords(TDataTable& table, const std::vector<int64_t>& values) {
  table.BeginRead();
  TDataFile& data = table.DataFile();
  EXPECT_EQ(data.RecordCount(), values.size());
  EXPECT_EQ(data.NextRecordNumber(), values.size() + 1);
  EXPECT_EQ(table.IndexFile().KeyCount(kPrimaryIndex), values.size());
  std::vector<uint8_t> record(data.RecordSize());
  for (uint32_t slot = 1; slot < data.NextRecordNumber() && slot <= values.size(); ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    data.ReadRecord(slot, record.data());
    EXPECT_EQ(record[kRecordStatusOffset], kRecordLive);
    EXPECT_EQ(LoadLE<int32_t>(record.data() + kRecordIDOffset), static_cast<int32_t>(slot));
    const TMD5Digest hash = data.ComputeRecordHash(record.data());
    EXPECT_TRUE(std::equal(hash.begin(), hash.end(), record.data() + kRecordHashOffset));
    EXPECT_EQ(GetIntegerField(data.Fields()[0], record.data()).value_or(-1), values[slot - 1]);
  }
  table.EndRead();
}

// A session with a database on a temporary folder.
class TableTest : public LockingTest {
 protected:
  // The sessions give back their files and locks while the engine runs.
  void TearDown() override {
    session_.reset();
    other_session_.reset();
    LockingTest::TearDown();
  }

  TDataDirectory& OpenFolder(TDataSession& session) {
    return session.OpenDatabase("Test", folder_.Path());
  }

  TTempFolder folder_;
  std::unique_ptr<TDataSession> session_ = std::make_unique<TDataSession>();
  std::unique_ptr<TDataSession> other_session_ = std::make_unique<TDataSession>();
};

}  // namespace tessil
