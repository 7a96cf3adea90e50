// INSERT, UPDATE and DELETE against SQLite, in one run, on the demo's table
// "Topic" (1,000,000 rows by default, --rows=N for another count; plain on
// both sides, indexed on ID and ProductID, with the same page-cache budget):
//  - INSERT ... SELECT of every row into an empty table with the same two
//    indexes (made before and dropped after each round, untimed);
//  - UPDATE of a tenth of the rows, chosen by a range of the indexed
//    ProductID;
//  - UPDATE of every row;
//  - DELETE of a tenth of the rows by such a range (each round another
//    tenth, on both sides alike).
// Each statement is one transaction on both sides; neither side waits for
// the device (SQLite with synchronous=OFF, ours without FLUSH). Both sides
// must report as many rows changed for every statement, or no ratio is
// printed and the run fails. The tables are built at every run and removed
// at its end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/rows_option.h"
#include "bench/topic_table.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/tables/data_directory.h"
#include "sql/query_statement.h"

namespace tessil {
namespace {

constexpr int kRounds = 3;
// ProductID runs from 0 to 199: a range of 20 holds a tenth of the rows.
constexpr int kTenthOfProducts = 20;

std::string Scratch(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string() + "/";
}
const std::string kFolder = Scratch("tessil-dml-bench");
const std::string kPrivate = Scratch("tessil-dml-bench-private");
const std::string kSqlite =
    (std::filesystem::temp_directory_path() / "tessil-dml-bench.sqlite").string();

// --- our side ------------------------------------------------------------------------

uint64_t TessilChange(const std::string& sql) {
  TDataSession session;
  session.SetPrivateDirectory(kPrivate);
  TDataDirectory& folder = session.OpenDatabase("bench", kFolder);
  TQueryStatement statement(&folder);
  statement.Prepare(sql, 1, 1);
  const uint64_t rows = statement.Execute()->RowsAffected();
  session.CloseDatabase(&folder);
  return rows;
}

// Creates (or drops) table `name` with Topic's fields and its two indexes.
void TessilTable(const std::string& name, bool create) {
  TDataSession session;
  TDataDirectory& folder = session.OpenDatabase("bench", kFolder);
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(folder);
  cursor->SetTableName(name);
  cursor->SetOptions({.exclusive = true});
  if (create) {
    cursor->CreateTable(TopicDefinition(false, true), {}, true);
  } else {
    cursor->DropTable();
  }
  cursor.reset();
  session.CloseDatabase(&folder);
}

void AddProductIndex() {
  TDataSession session;
  TDataDirectory& folder = session.OpenDatabase("bench", kFolder);
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(folder);
  cursor->SetTableName("Topic");
  cursor->SetOptions({.exclusive = true});
  cursor->OpenCursor();
  cursor->AddSecondaryIndex(TopicDefinition(false, true).indexes.back());
  cursor->CloseCursor();
  session.CloseDatabase(&folder);
}

// --- SQLite's side -------------------------------------------------------------------

uint64_t SqliteChange(const std::string& sql) {
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(kSqlite.c_str(), &db), db);
  ExecSqlite(db, "PRAGMA cache_size = -2000");
  ExecSqlite(db, "PRAGMA synchronous = OFF");
  ExecSqlite(db, sql.c_str());
  const uint64_t rows = uint64_t(sqlite3_changes(db));
  sqlite3_close(db);
  return rows;
}

void SqliteTable(const std::string& name, bool create) {
  if (!create) {
    SqliteChange("DROP TABLE " + name);
    return;
  }
  SqliteChange("CREATE TABLE " + name +
               "(ID INTEGER PRIMARY KEY, CategoriesID TEXT, UID TEXT, Approve INTEGER, Title "
               "TEXT, Reference TEXT, ProductID INTEGER, InsertDate REAL, EditDate REAL, "
               "Keywords TEXT, PriorityID INTEGER, UserID INTEGER, RecycleBin INTEGER)");
  SqliteChange("CREATE INDEX " + name + "ByProduct ON " + name + "(ProductID)");
}

// --- the pairs -----------------------------------------------------------------------

// One statement on both sides; `round` gives the statement of each round.
struct TChangePair {
  std::string name;
  std::string what;
  std::function<std::string(int round)> sql;
  // Made before and dropped after each round, outside the time.
  std::string scratch_table;
};

std::string ProductRange(int round) {
  const int low = (round % 10) * kTenthOfProducts;
  return "ProductID BETWEEN " + std::to_string(low) + " AND " +
         std::to_string(low + kTenthOfProducts - 1);
}

std::vector<TChangePair> ChangePairs() {
  return {
      {"insert_select", "INSERT ... SELECT into a table with 2 indexes vs SQLite",
       [](int) { return std::string("INSERT INTO Copy SELECT * FROM Topic"); }, "Copy"},
      {"update_tenth", "UPDATE of 10% by an indexed range vs SQLite",
       [](int) { return "UPDATE Topic SET PriorityID = PriorityID + 1 WHERE " + ProductRange(0); },
       ""},
      {"update_all", "UPDATE of every row vs SQLite",
       [](int) { return std::string("UPDATE Topic SET UserID = UserID + 1"); }, ""},
      {"delete_tenth", "DELETE of 10% by an indexed range vs SQLite",
       [](int round) { return "DELETE FROM Topic WHERE " + ProductRange(round + 1); }, ""},
  };
}

// Runs one side of `pair`, each round with the next statement (`round`
// counts them, so that both sides see the same statements), keeping the
// rows each changed in `changed`.
void RunSide(benchmark::State& state, const TChangePair& pair, bool ours, int& round,
             std::vector<uint64_t>& changed) {
  for (auto _ : state) {
    state.PauseTiming();
    if (!pair.scratch_table.empty()) {
      ours ? TessilTable(pair.scratch_table, true) : SqliteTable(pair.scratch_table, true);
    }
    const std::string sql = pair.sql(round++);
    state.ResumeTiming();
    changed.push_back(ours ? TessilChange(sql) : SqliteChange(sql));
    state.PauseTiming();
    if (!pair.scratch_table.empty()) {
      ours ? TessilTable(pair.scratch_table, false) : SqliteTable(pair.scratch_table, false);
    }
    state.ResumeTiming();
  }
}

// Whether both sides changed as many rows in every round.
bool SameRowCounts(const std::vector<TChangePair>& pairs,
                   const std::vector<std::vector<uint64_t>>& changed) {
  bool same = true;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const std::vector<uint64_t>& ours = changed[2 * i];
    const std::vector<uint64_t>& sqlite = changed[2 * i + 1];
    std::printf("%-14s rows changed:", pairs[i].name.c_str());
    for (size_t r = 0; r < std::max(ours.size(), sqlite.size()); ++r) {
      const auto count = [r](const std::vector<uint64_t>& rows) {
        return r < rows.size() ? static_cast<long long>(rows[r]) : -1LL;
      };
      std::printf(" %lld/%lld", count(ours), count(sqlite));
    }
    std::printf(" (tessil/sqlite)\n");
    same = same && ours == sqlite;
  }
  return same;
}

// Runs every pair; false when the sides changed different numbers of rows
// (their ratios are then not printed).
bool RunAndReport(int& argc, char** argv, const std::vector<TChangePair>& pairs) {
  std::vector<std::string> names;
  names.reserve(2 * pairs.size());
  std::vector<int> rounds(2 * pairs.size(), 0);
  std::vector<std::vector<uint64_t>> changed(2 * pairs.size());
  std::vector<std::pair<const char*, std::function<void(benchmark::State&)>>> runs;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const TChangePair& pair = pairs[i];
    for (const bool ours : {true, false}) {
      const size_t side = 2 * i + (ours ? 0 : 1);
      names.push_back(pair.name + (ours ? "/tessil" : "/sqlite"));
      runs.emplace_back(names.back().c_str(),
                        [&pair, ours, &round = rounds[side], &rows = changed[side]](
                            benchmark::State& state) { RunSide(state, pair, ours, round, rows); });
    }
  }
  TRatioReporter reporter;
  reporter.RunRounds(argc, argv, runs, kRounds);
  if (!SameRowCounts(pairs, changed)) return false;
  for (const TChangePair& pair : pairs)
    reporter.PrintRoundsRatio(pair.what, pair.name + "/tessil", pair.name + "/sqlite", 1.0);
  return true;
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
  uint32_t rows = 1'000'000;
  if (!TakeRowsOption(argc, argv, 1000, rows)) {
    std::fprintf(stderr, "usage: %s [--rows=N (1000 or more)] [benchmark options]\n", argv[0]);
    return 2;
  }
  RemoveTables();
  std::filesystem::create_directories(kFolder);
  std::filesystem::create_directories(kPrivate);
  TDataEngine::Instance().Start();
  SetTopicCacheBudget();
  BuildTessilTopic(kFolder, rows, false);
  AddProductIndex();
  BuildSqliteTopic(kSqlite, rows, true);
  const bool same = RunAndReport(argc, argv, ChangePairs());
  TDataEngine::Instance().Stop();
  RemoveTables();
  return same ? 0 : 1;
}
