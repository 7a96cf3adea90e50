// SELECT against SQLite, in one run, on the demo's table "Topic" of
// 1,000,000 rows (plain on both sides, as in the filter benchmark, with the
// same page-cache budget) and a table "Detail" of 100,000 rows whose
// indexed TopicID names a row of Topic by its primary key ID. Each pair runs
// one statement on both sides and reads every result row:
//  - ORDER BY the unindexed Title with TOP 10 (LIMIT 10 in SQLite), and
//    without it;
//  - GROUP BY ProductID with COUNT, SUM and AVG;
//  - SELECT DISTINCT ProductID;
//  - Topic JOIN Detail with a filter on Detail, and Detail LEFT OUTER JOIN
//    Topic;
//  - COUNT(*) without WHERE; MIN and MAX of the indexed ID;
//  - a UNION of two filtered SELECTs.
// Both sides must give as many rows for every pair; the run stops at the
// first pair where they do not. The peak memory of each side is that of
// the ORDER BY without TOP, each run alone in a fresh process. The tables
// are built at every run and removed at its end. "--rows=N" sets Topic's
// row count (Detail has a tenth of it) for shorter runs while developing.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "bench/ratio_reporter.h"
#include "bench/rows_option.h"
#include "bench/topic_table.h"
#include "consts/data_types.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "sql/query_statement.h"

namespace tessil {
namespace {

uint32_t g_topic_rows = 1'000'000;
uint32_t g_detail_rows = 100'000;
constexpr int kRounds = 3;

std::string Scratch(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string() + "/";
}
const std::string kFolder = Scratch("tessil-select-bench");
const std::string kPrivate = Scratch("tessil-select-bench-private");
const std::string kSqlite =
    (std::filesystem::temp_directory_path() / "tessil-select-bench.sqlite").string();

struct TDetailRow {
  int32_t id;
  int32_t topic;
  int32_t amount;
};

TDetailRow DetailRow(uint32_t i) {
  const uint32_t scattered = i * 2654435761u;
  return {int32_t(i + 1), int32_t(scattered % g_topic_rows + 1), int32_t((scattered >> 8) % 10000)};
}

void BuildTessilDetail() {
  TDataSession session;
  TDataDirectory& folder = session.OpenDatabase("bench", kFolder);
  TTableDefinition definition;
  for (const auto& [number, name] : {std::pair{1, "DetailID"}, {2, "TopicID"}, {3, "Amount"}}) {
    TFieldDefinition field;
    field.field_number = uint16_t(number);
    field.name = name;
    field.data_type = kTypeInteger;
    definition.fields.push_back(field);
  }
  definition.indexes[0].fields = {1};
  definition.indexes[0].descending = {false};
  definition.indexes[0].unique = true;
  TIndexDefinition by_topic;
  by_topic.name = "ByTopic";
  by_topic.fields = {2};
  by_topic.descending = {false};
  definition.indexes.push_back(by_topic);
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(folder);
  cursor->SetTableName("Detail");
  cursor->SetOptions({.exclusive = true});
  cursor->CreateTable(definition);
  cursor->OpenCursor();
  std::vector<uint8_t> record(cursor->RecordSize());
  folder.StartTransaction();
  for (uint32_t i = 0; i < g_detail_rows; ++i) {
    const TDetailRow row = DetailRow(i);
    cursor->InitRecord(record.data());
    SetIntegerField(cursor->Field(1), record.data(), row.id);
    SetIntegerField(cursor->Field(2), record.data(), row.topic);
    SetIntegerField(cursor->Field(3), record.data(), row.amount);
    cursor->InsertRecord(record.data(), {.resync = false});
  }
  folder.Commit();
  cursor->CloseCursor();
  session.CloseDatabase(&folder);
}

void BuildSqliteDetail() {
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(kSqlite.c_str(), &db), db);
  ExecSqlite(db,
             "CREATE TABLE Detail(DetailID INTEGER PRIMARY KEY, TopicID INTEGER, Amount INTEGER)");
  ExecSqlite(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, "INSERT INTO Detail VALUES(?, ?, ?)", -1, &insert, nullptr),
              db);
  for (uint32_t i = 0; i < g_detail_rows; ++i) {
    const TDetailRow row = DetailRow(i);
    sqlite3_bind_int(insert, 1, row.id);
    sqlite3_bind_int(insert, 2, row.topic);
    sqlite3_bind_int(insert, 3, row.amount);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ExecSqlite(db, "COMMIT");
  ExecSqlite(db, "CREATE INDEX ByTopic ON Detail(TopicID)");
  sqlite3_close(db);
}

// Our side: a session with a private folder of its own for result tables.
uint64_t TessilRows(const std::string& sql) {
  TDataSession session;
  session.SetPrivateDirectory(kPrivate);
  TDataDirectory& folder = session.OpenDatabase("bench", kFolder);
  uint64_t rows = 0;
  {
    TQueryStatement statement(&folder);
    statement.Prepare(sql, 1, 1);
    std::unique_ptr<TQueryResult> result = statement.Execute();
    TDataCursor& cursor = result->Cursor();
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.MoveToBeginning();
    while (cursor.GetNextRecord(record.data()) == 0)
      ++rows;
  }
  session.CloseDatabase(&folder);
  return rows;
}

uint64_t SqliteRows(const std::string& sql) {
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(kSqlite.c_str(), &db), db);
  ExecSqlite(db, "PRAGMA cache_size = -2000");
  sqlite3_stmt* select = nullptr;
  CheckSqlite(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db);
  uint64_t rows = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(select); ++i)
      benchmark::DoNotOptimize(sqlite3_column_text(select, i));
    ++rows;
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows;
}

struct TSelectPair {
  std::string name;
  std::string what;
  std::string ours;
  std::string sqlite;
};

TSelectPair Same(std::string name, std::string what, const std::string& sql) {
  return {std::move(name), std::move(what), sql, sql};
}

std::vector<TSelectPair> SelectPairs() {
  const std::string order = "SELECT ID, Title FROM Topic ORDER BY Title";
  return {
      {"order_top10", "ORDER BY unindexed, TOP 10 vs SQLite", order + " TOP 10",
       order + " LIMIT 10"},
      Same("order_all", "ORDER BY unindexed, all rows vs SQLite", order),
      Same(
          "group_by", "GROUP BY with COUNT, SUM, AVG vs SQLite",
          "SELECT ProductID, COUNT(*), SUM(PriorityID), AVG(UserID) FROM Topic GROUP BY ProductID"),
      Same("distinct", "SELECT DISTINCT vs SQLite", "SELECT DISTINCT ProductID FROM Topic"),
      Same("inner_join", "inner join, filter on the small table vs SQLite",
           "SELECT t.ID, t.Title, d.Amount FROM Topic t JOIN Detail d ON d.TopicID = t.ID WHERE "
           "d.Amount < 100"),
      Same("left_join", "LEFT OUTER JOIN vs SQLite",
           "SELECT d.DetailID, t.Title FROM Detail d LEFT OUTER JOIN Topic t ON t.ID = d.TopicID "
           "WHERE d.Amount < 1000"),
      Same("count_all", "COUNT(*) without WHERE vs SQLite", "SELECT COUNT(*) FROM Topic"),
      Same("min_indexed", "MIN of an indexed column vs SQLite", "SELECT MIN(ID) FROM Topic"),
      Same("max_indexed", "MAX of an indexed column vs SQLite", "SELECT MAX(ID) FROM Topic"),
      Same("union", "UNION of two filtered selects vs SQLite",
           "SELECT ID FROM Topic WHERE ProductID = 3 UNION SELECT ID FROM Topic WHERE PriorityID = "
           "2 AND UserID = 7"),
  };
}

bool SameRowCounts(const std::vector<TSelectPair>& pairs) {
  for (const TSelectPair& pair : pairs) {
    const uint64_t ours = TessilRows(pair.ours);
    const uint64_t sqlite = SqliteRows(pair.sqlite);
    std::printf("%-12s rows: tessil %llu, sqlite %llu\n", pair.name.c_str(),
                static_cast<unsigned long long>(ours), static_cast<unsigned long long>(sqlite));
    if (ours != sqlite) return false;
  }
  std::printf("\n");
  return true;
}

void RunAndReport(int& argc, char** argv, const std::vector<TSelectPair>& pairs) {
  std::vector<std::string> names;
  names.reserve(2 * pairs.size());
  std::vector<std::pair<const char*, std::function<void(benchmark::State&)>>> runs;
  for (const TSelectPair& pair : pairs) {
    names.push_back(pair.name + "/tessil");
    runs.emplace_back(names.back().c_str(), [&pair](benchmark::State& state) {
      for (auto _ : state)
        benchmark::DoNotOptimize(TessilRows(pair.ours));
    });
    names.push_back(pair.name + "/sqlite");
    runs.emplace_back(names.back().c_str(), [&pair](benchmark::State& state) {
      for (auto _ : state)
        benchmark::DoNotOptimize(SqliteRows(pair.sqlite));
    });
  }
  TRatioReporter reporter;
  reporter.RunRounds(argc, argv, runs, kRounds);
  for (const TSelectPair& pair : pairs)
    reporter.PrintRoundsRatio(pair.what, pair.name + "/tessil", pair.name + "/sqlite", 1.0);
}

constexpr const char* kPeakOption = "--peak-of=";

int RunPeakChild(const std::string& side) {
  const TSelectPair pair = SelectPairs()[1];
  if (side == "sqlite") return SqliteRows(pair.sqlite) == g_topic_rows ? 0 : 1;
  TDataEngine::Instance().Start();
  SetTopicCacheBudget();
  const uint64_t rows = TessilRows(pair.ours);
  TDataEngine::Instance().Stop();
  return rows == g_topic_rows ? 0 : 1;
}

void PrintPeakMemory(const char* self) {
  const std::string rows = kRowsOption + std::to_string(g_topic_rows);
  const double ours = PeakMegabytes(self, {std::string(kPeakOption) + "tessil", rows});
  const double sqlite = PeakMegabytes(self, {std::string(kPeakOption) + "sqlite", rows});
  std::printf("peak memory, ORDER BY all rows: tessil %.1f MB, sqlite %.1f MB\n", ours, sqlite);
}

void RemoveTables() {
  std::error_code ignored;
  std::filesystem::remove_all(kFolder, ignored);
  std::filesystem::remove_all(kPrivate, ignored);
  std::filesystem::remove(kSqlite, ignored);
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  if (!TakeRowsOption(argc, argv, 10, g_topic_rows)) {
    std::fprintf(stderr, "%s: --rows= takes a count from 10\n", argv[0]);
    return 2;
  }
  g_detail_rows = g_topic_rows / 10;
  if (argc == 2 && std::strncmp(argv[1], kPeakOption, std::strlen(kPeakOption)) == 0) {
    return RunPeakChild(argv[1] + std::strlen(kPeakOption));
  }
  RemoveTables();
  std::filesystem::create_directories(kFolder);
  std::filesystem::create_directories(kPrivate);
  TDataEngine::Instance().Start();
  SetTopicCacheBudget();
  BuildTessilTopic(kFolder, g_topic_rows, false);
  BuildTessilDetail();
  BuildSqliteTopic(kSqlite, g_topic_rows);
  BuildSqliteDetail();
  const std::vector<TSelectPair> pairs = SelectPairs();
  const bool same = SameRowCounts(pairs);
  if (same) RunAndReport(argc, argv, pairs);
  TDataEngine::Instance().Stop();
  if (same) PrintPeakMemory(argv[0]);
  RemoveTables();
  return same ? 0 : 1;
}
