// TResultTable: the table a canned result is built in. It lives in the
// session's private folder (or, for a result known to stay small, in the
// in-memory database, which spares creating and deleting three files for a
// row or a few) under a name that marks it as a result table, is
// made and held exclusively by its creator, and is dropped when the object
// goes (the result closed). Result tables that a killed process left behind
// are dropped the first time this process makes a result table in that
// folder: one still held by a live process cannot be dropped and stays.
//
// States: Create -> open, rows appended and indexes added -> destroyed
// (cursor closed, table dropped, folder use given back).
//
// Rows of a table without BLOB fields are written through the table itself,
// many to one write bracket, so that a large result is not written out row
// by row; the cursor takes them in before it is next used.
//
// Invariants:
//   1. While rows are pending the table's write bracket is open; Cursor()
//      and AddIndex write them first, so the cursor never sees a table that
//      is being written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursors/data_cursor.h"
#include "engine/storage/table_definition.h"

namespace tessil {

class TDataSession;
class TDataDirectory;
class TDataTable;

// Every result table's name begins so; nothing else is ever dropped as a
// leftover.
inline constexpr const char* kResultTablePrefix = "tessilqr";

class TResultTable {
 public:
  // Creates and opens the table with `fields` (numbered 1, 2, ... in order)
  // in `session`'s private folder, or in the in-memory database when
  // `in_memory`. Raises what creating a table raises.
  TResultTable(TDataSession& session, std::vector<TFieldDefinition> fields,
               const TTableAttributes& attributes, bool in_memory = false);
  ~TResultTable();
  TResultTable(const TResultTable&) = delete;
  TResultTable& operator=(const TResultTable&) = delete;

  // The cursor on the table, every appended row written.
  TDataCursor& Cursor() {
    WritePending();
    return *cursor_;
  }
  // The cursor for building a row: its field definitions, its locale, the
  // keys of its current index and BLOB values; it may not read the table.
  TDataCursor& RowCursor() const { return *cursor_; }
  const std::string& TableName() const { return name_; }
  // A zeroed record buffer of the table's size, for building a row in.
  std::vector<uint8_t> NewRecord() const { return std::vector<uint8_t>(cursor_->RecordSize()); }
  // Adds `record` as a new row.
  void Append(uint8_t* record);
  // Adds a secondary index and makes it the current order.
  void AddIndex(TIndexDefinition index, bool drop_duplicates = false);

 private:
  void SweepLeftovers();
  void WritePending();
  std::string FreeName() const;

  TDataSession& session_;
  TDataDirectory* folder_ = nullptr;
  std::string name_;
  std::unique_ptr<TDataCursor> cursor_;
  TDataTable* table_ = nullptr;  // null while rows go through the cursor
  uint32_t pending_ = 0;
};

}  // namespace tessil
