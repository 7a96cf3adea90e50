/*
 * Builds the same million-row Topic table twice, once as our table in a temporary folder and once
 * as an SQLite file, and then counts filter results on each through a long-lived counter. The
 * counters open their store only by the fixed paths from TessilFolder and SqlitePath, so
 * BuildFilterTables must run before either counter is made, and RemoveFilterTables only after both
 * are gone. Each counter holds its store open for its whole life, so many Count calls share one
 * cursor or one connection.
 */
#include "bench/filter_sides.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/topic_table.h"
#include "engine/cursors/data_cursor.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil {
namespace {

// Field numbers in the Topic definition that the two extra indexes and the text index key on.
constexpr uint16_t kCategoriesField = 2;
constexpr uint16_t kInsertDateField = 8;
constexpr uint16_t kKeywordsField = 10;
// Rows per transaction while our table is filled: a transaction keeps its
// changes in memory until it commits.
constexpr uint32_t kRowsPerTransaction = 20'000;

std::string TessilFolder() {
  return (std::filesystem::temp_directory_path() / "tessil-filter-bench").string();
}

std::string SqlitePath() {
  return (std::filesystem::temp_directory_path() / "tessil-filter-bench.sqlite").string();
}

// Extends the Topic definition with two non-unique indexes and a text index over the Keywords
// field, to match SQLite's CREATE INDEX statements and its FTS5 table.
TTableDefinition FilterDefinition() {
  TTableDefinition definition = TopicDefinition(false);
  definition.indexes.push_back(MakeIndex("ByCategory", {kCategoriesField}, false));
  definition.indexes.push_back(MakeIndex("ByInsertDate", {kInsertDateField}, false));
  definition.full_text.fields = {kKeywordsField};
  return definition;
}

// Inserts the rows through a cursor, so that every index, the text index
// among them, takes its keys as an application's inserts give them.
void BuildTessilTable() {
  const std::string folder = TessilFolder();
  // Removing the folder before creating it replaces any table left by an earlier run.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  TDataSession session;
  TDataDirectory& database = session.OpenDatabase("kb", folder);
  database.CloseTableObject(database.CreateTableObject("Topic", FilterDefinition(), true));
  {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(database);
    cursor->SetTableName("Topic");
    cursor->OpenCursor();
    // The same buffer serves every row and goes through InitRecord before each fill.
    std::vector<uint8_t> record(cursor->RecordSize());
    // Batches rows into commits: 1,000,000 rows at 20,000 per transaction give 50 commits, and
    // std::min caps the last batch when the count does not divide evenly.
    for (uint32_t first = 0; first < kFilterRows; first += kRowsPerTransaction) {
      database.StartTransaction();
      for (uint32_t i = first; i < std::min(kFilterRows, first + kRowsPerTransaction); ++i) {
        cursor->InitRecord(record.data());
        FillTopicRecord(cursor->Fields(), SearchableTopicRow(i), record.data());
        cursor->InsertRecord(record.data());
      }
      database.Commit();
    }
  }
  // The cursor's scope has ended by now, so it is destroyed before its database is closed.
  session.CloseDatabase(&database);
}

// The indexes come after the rows: SQLite sorts the keys of a new index,
// which is faster than keeping the index in order through every insert.
bool BuildSqliteTable() {
  BuildSqliteTopic(SqlitePath(), kFilterRows, false, SearchableTopicRow);
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(SqlitePath().c_str(), &db), db);
  ExecSqlite(db, "PRAGMA synchronous=OFF");
  ExecSqlite(db, "CREATE INDEX ByCategory ON Topic(CategoriesID)");
  ExecSqlite(db, "CREATE INDEX ByInsertDate ON Topic(InsertDate)");
  const std::string create_text = std::string("CREATE VIRTUAL TABLE ") + kSqliteTextTable +
                                  " USING fts5(Keywords, content='Topic', content_rowid='ID')";
  // This statement is run directly so that its result can be read, because an SQLite without FTS5
  // rejects it and the build still goes on.
  const bool has_fts5 =
      sqlite3_exec(db, create_text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (has_fts5) {
    // On an external-content FTS5 table, the 'rebuild' command fills the text index from every row
    // of Topic.
    const std::string fill_text = std::string("INSERT INTO ") + kSqliteTextTable + "(" +
                                  kSqliteTextTable + ") VALUES('rebuild')";
    ExecSqlite(db, fill_text.c_str());
  } else {
    std::printf("sqlite: %s\n", sqlite3_errmsg(db));
  }
  sqlite3_close(db);
  return has_fts5;
}

}  // namespace

// The return value speaks only of the text table; the Tessil side is built either way.
bool BuildFilterTables() {
  BuildTessilTable();
  return BuildSqliteTable();
}

void RemoveFilterTables() {
  std::filesystem::remove_all(TessilFolder());
  std::filesystem::remove(SqlitePath());
}

// database_ is bound in the initializer list to a database that session_ opens, so session_ must
// stay declared before database_.
TTessilCounter::TTessilCounter() : database_(session_.OpenDatabase("kb", TessilFolder())) {
  cursor_ = TDataCursor::Create(database_);
  cursor_->SetTableName("Topic");
  cursor_->OpenCursor();
}

// Resetting first closes the cursor before its database; left to member destruction, the cursor
// would outlive CloseDatabase.
TTessilCounter::~TTessilCounter() {
  cursor_.reset();
  session_.CloseDatabase(&database_);
}

// The filter is dropped after counting, so that filters do not build up on the shared cursor
// across calls.
int64_t TTessilCounter::Count(const std::string& condition) {
  TFilter* filter = cursor_->AddFilter(condition);
  cursor_->ActivateFilter(filter);
  const int64_t count = cursor_->GetRecordCount();
  cursor_->DropFilter(filter);
  return count;
}

TSqliteCounter::TSqliteCounter() {
  // Opened read-only, since the counter only runs queries.
  CheckSqlite(sqlite3_open_v2(SqlitePath().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), db_);
}

TSqliteCounter::~TSqliteCounter() {
  sqlite3_close(db_);
}

// Each call prepares and finalizes its own statement and reads only column 0 of the first step.
int64_t TSqliteCounter::Count(const std::string& query) {
  sqlite3_stmt* statement = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db_, query.c_str(), -1, &statement, nullptr), db_);
  CheckSqlite(sqlite3_step(statement), db_);
  const int64_t count = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return count;
}

}  // namespace tessil
