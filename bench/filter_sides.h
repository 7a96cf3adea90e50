// The two sides of the filter benchmark on the demo's table "Topic" of a
// million rows made by SearchableTopicRow, plain on both sides, each with
// an index on CategoriesID, one on InsertDate and a text index on Keywords:
// ours built from the table definition, SQLite's by CREATE INDEX after the
// insert and an FTS5 table over Keywords. Each side counts the records a
// condition lets through.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/data_session.h"

namespace tessil {

inline constexpr uint32_t kFilterRows = 1'000'000;
// SQLite's virtual table over Topic's Keywords, by ID.
inline constexpr const char* kSqliteTextTable = "TopicText";

class TDataCursor;
class TDataDirectory;

// Creates both sides' tables, replacing any left by an earlier run; false
// when SQLite has no FTS5, whose text table is then missing.
bool BuildFilterTables();
void RemoveFilterTables();

// Our side: a cursor on the table, open as long as the counter lives.
class TTessilCounter {
 public:
  TTessilCounter();
  ~TTessilCounter();
  TTessilCounter(const TTessilCounter&) = delete;
  TTessilCounter& operator=(const TTessilCounter&) = delete;

  // The records that pass `condition`, a filter text, through a filter
  // added, activated and dropped again.
  int64_t Count(const std::string& condition);

 private:
  TDataSession session_;
  TDataDirectory& database_;
  std::unique_ptr<TDataCursor> cursor_;
};

// SQLite's side: a connection, open as long as the counter lives.
class TSqliteCounter {
 public:
  TSqliteCounter();
  ~TSqliteCounter();
  TSqliteCounter(const TSqliteCounter&) = delete;
  TSqliteCounter& operator=(const TSqliteCounter&) = delete;

  // The single number `query`, a SELECT count(*), answers.
  int64_t Count(const std::string& query);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace tessil
