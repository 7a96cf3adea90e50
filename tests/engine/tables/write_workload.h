// A workload of writes over two tables, drawn from a seed so that a process
// that dies part-way through it can be replayed against a model: each unit
// is one write bracket on one table, or a transaction (restricted or not)
// over both, and inserts, changes or deletes rows with a label (indexed)
// and a memo (a BLOB value, empty or spanning many blocks).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "consts/data_types.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil::workload {

inline constexpr std::array<const char*, 2> kTables = {"Left", "Right"};
inline constexpr uint8_t kByKey = 0;
inline constexpr uint8_t kByLabel = 1;

struct TRow {
  std::string label;
  std::string memo;
  bool operator==(const TRow&) const = default;
};
using TRows = std::map<int32_t, TRow>;

// Shown by gtest: the label and the memo's length.
inline void PrintTo(const TRow& row, std::ostream* out) {
  *out << "{" << row.label << ", memo of " << row.memo.size() << "}";
}
using TModel = std::array<TRows, kTables.size()>;

enum class TChangeKind : uint8_t { kInsert, kUpdate, kDelete };

struct TChange {
  size_t table = 0;
  TChangeKind kind = TChangeKind::kInsert;
  int32_t key = 0;
  TRow row;  // the new row of an insert or update
};

struct TUnit {
  bool transaction = false;
  bool restricted = false;
  std::vector<TChange> changes;
};

// Key (unique primary index), Label (a secondary index of wide keys, so that
// a few dozen rows already split pages) and Memo; small pages and blocks.
inline TTableDefinition WorkloadTable() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Key", kTypeInteger), MakeField(2, "Label", kTypeString, 40),
                       MakeField(3, "Memo", kTypeBlob, 0, kSubTypeMemo)};
  definition.indexes = {MakeIndex("ByKey", {1}, true), MakeIndex("ByLabel", {2}, false)};
  definition.attributes.index_page_size = 1024;
  definition.attributes.blob_block_size = 64;
  return definition;
}

inline std::string RandomText(std::mt19937& random, size_t length) {
  std::string text(length, ' ');
  for (char& c : text)
    c = static_cast<char>('a' + random() % 26);
  return text;
}

inline TRow RandomRow(std::mt19937& random) {
  TRow row{RandomText(random, 5 + random() % 36), ""};
  if (random() % 3 != 0) row.memo = RandomText(random, 1 + random() % 600);
  return row;
}

// The key of an existing row, chosen at random.
inline int32_t AnyKey(std::mt19937& random, const TRows& rows) {
  return std::next(rows.begin(), static_cast<long>(random() % rows.size()))->first;
}

inline void Apply(const TChange& change, TModel& model) {
  TRows& rows = model[change.table];
  if (change.kind == TChangeKind::kDelete) {
    rows.erase(change.key);
  } else {
    rows[change.key] = change.row;
  }
}

// A change of table `table`: tables stay between 8 and 80 rows.
inline TChange NextChange(std::mt19937& random, const TModel& model, size_t table) {
  const TRows& rows = model[table];
  const uint32_t pick = random() % 10;
  TChange change;
  change.table = table;
  if (rows.size() < 8 || (rows.size() <= 80 && pick < 4)) {
    do {
      change.key = static_cast<int32_t>(random() % 10'000);
    } while (rows.contains(change.key));
    change.row = RandomRow(random);
    return change;
  }
  change.key = AnyKey(random, rows);
  change.kind = rows.size() > 80 || pick >= 7 ? TChangeKind::kDelete : TChangeKind::kUpdate;
  if (change.kind == TChangeKind::kUpdate) change.row = RandomRow(random);
  return change;
}

// The next unit after `model`, which it leaves unchanged.
inline TUnit NextUnit(std::mt19937& random, TModel model) {
  const uint32_t pick = random() % 10;
  TUnit unit;
  unit.transaction = pick >= 6;
  unit.restricted = pick >= 8;
  const uint32_t count = unit.transaction ? 1 + random() % 6 : 1 + random() % 4;
  const size_t bracket_table = random() % kTables.size();
  for (uint32_t i = 0; i < count; ++i) {
    const size_t table = unit.transaction ? random() % kTables.size() : bracket_table;
    unit.changes.push_back(NextChange(random, model, table));
    Apply(unit.changes.back(), model);
  }
  return unit;
}

// --- on the tables ---------------------------------------------------------------------

inline const TFieldDefinition& Field(TDataTable& table, size_t i) {
  return table.DataFile().Fields()[i];
}

inline std::vector<uint8_t> Key(TDataTable& table, uint8_t index, const uint8_t* record) {
  std::vector<uint8_t> key(table.IndexFile().Definition(index).key_size);
  table.IndexFile().BuildKey(index, record, key.data());
  return key;
}

// The slot of the row with `key`; 0 when there is none.
inline uint32_t FindRow(TDataTable& table, int32_t key) {
  std::vector<uint8_t> record(table.DataFile().RecordSize());
  SetIntegerField(Field(table, 0), record.data(), key);
  TIndexPath path;
  return table.IndexFile().FindKey(kByKey, Key(table, kByKey, record.data()).data(), path)
             ? path.pointer
             : 0;
}

// Stores `row`'s label and memo in `record`, reusing the memo's old chain.
inline void StoreRow(TDataTable& table, const TRow& row, uint8_t* record) {
  SetStringField(Field(table, 1), record, row.label, 0);
  const TFieldDefinition& memo = Field(table, 2);
  const auto old_first = static_cast<uint32_t>(BlobLocation(memo, record));
  const uint32_t change = table.DataFile().TakeNextBlobChange();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(row.memo.data()),
                                       row.memo.size());
  const uint32_t first = table.BlobFile()->WriteBlob(bytes, change, memo, old_first);
  SetBlobLocation(memo, record, static_cast<int32_t>(first), first != 0 ? change : 0);
}

// Does `change` the way a cursor would: record, BLOB value and both keys.
inline void Perform(TDataTable& table, const TChange& change) {
  std::vector<uint8_t> record(table.DataFile().RecordSize());
  if (change.kind == TChangeKind::kInsert) {
    SetIntegerField(Field(table, 0), record.data(), change.key);
    StoreRow(table, change.row, record.data());
    const uint32_t slot = table.DataFile().InsertRecord(record.data());
    for (const uint8_t index : {kByKey, kByLabel})
      table.IndexFile().InsertKey(index, Key(table, index, record.data()).data(), slot);
    return;
  }
  const uint32_t slot = FindRow(table, change.key);
  table.DataFile().ReadRecord(slot, record.data());
  const std::vector<uint8_t> old_label = Key(table, kByLabel, record.data());
  if (change.kind == TChangeKind::kDelete) {
    const auto first = static_cast<uint32_t>(BlobLocation(Field(table, 2), record.data()));
    if (first != 0) table.BlobFile()->FreeBlob(first);
    table.IndexFile().DeleteKey(kByKey, Key(table, kByKey, record.data()).data());
    table.IndexFile().DeleteKey(kByLabel, old_label.data());
    table.DataFile().DeleteRecord(slot);
    return;
  }
  StoreRow(table, change.row, record.data());
  table.DataFile().UpdateRecord(slot, record.data());
  table.IndexFile().ReplaceKey(kByLabel, old_label.data(),
                               Key(table, kByLabel, record.data()).data(), slot);
}

// Does `unit` on the folder's two open tables: a bracket's changes under one
// write bracket, a transaction's each under its own.
inline void Perform(const TUnit& unit, TDataDirectory& folder,
                    const std::array<TDataTable*, kTables.size()>& tables) {
  if (!unit.transaction) {
    TDataTable& table = *tables[unit.changes.front().table];
    table.BeginWrite();
    for (const TChange& change : unit.changes)
      Perform(table, change);
    table.WriteChanges({.force_data_header = true});
    table.EndWrite();
    return;
  }
  folder.StartTransaction(
      unit.restricted ? std::optional(std::vector<std::string>(kTables.begin(), kTables.end()))
                      : std::nullopt);
  for (const TChange& change : unit.changes) {
    TDataTable& table = *tables[change.table];
    table.BeginWrite();
    Perform(table, change);
    table.WriteChanges({.force_data_header = true});
    table.EndWrite();
  }
  folder.Commit();
}

// The live rows of `table`, read under its read bracket.
inline TRows ReadRows(TDataTable& table) {
  TRows rows;
  table.BeginRead();
  TDataFile& data = table.DataFile();
  std::vector<uint8_t> record(data.RecordSize());
  for (uint32_t slot = 1; slot < data.NextRecordNumber(); ++slot) {
    data.ReadRecord(slot, record.data());
    if (record[kRecordStatusOffset] == kRecordDeleted) continue;
    const TFieldDefinition& memo = Field(table, 2);
    TRow row{GetStringField(Field(table, 1), record.data()).value_or(""), ""};
    if (const auto first = static_cast<uint32_t>(BlobLocation(memo, record.data())); first != 0) {
      const auto bytes =
          table.BlobFile()->ReadBlob(first, BlobChangeNumber(memo, record.data()), memo);
      if (bytes) row.memo.assign(bytes->begin(), bytes->end());
    }
    rows[static_cast<int32_t>(GetIntegerField(Field(table, 0), record.data()).value_or(-1))] = row;
  }
  table.EndRead();
  return rows;
}

}  // namespace tessil::workload
