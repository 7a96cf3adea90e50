// Verifying and optimizing the demo's table "Topic", beside SQLite's
// PRAGMA integrity_check and VACUUM on the same rows.
//
// Ours: the plain (unenciphered) Topic table with its primary index on ID,
// through an exclusive cursor: VerifyTable checks every record's hash and
// keys and walks the index tree whole; OptimizeTable copies every record in
// primary-index order into a new table and swaps the files (no backups).
// SQLite: the same rows in a plain table; integrity_check reads every page
// and index, VACUUM rewrites the database. Both sides have the same page
// cache budget. The default is 100,000 rows, which runs in seconds;
// --rows=1000000 gives the demo's size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/topic_table.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

constexpr uint32_t kDefaultRows = 100'000;
uint32_t row_count = kDefaultRows;

std::string BenchPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / name).string();
}
std::string TessilFolder() {
  return BenchPath("tessil-maintenance-bench") + "/";
}
std::string SqlitePath() {
  return BenchPath("tessil-maintenance-bench.sqlite");
}

// Our table, built once, and a cursor's work on it.
class TTessilTopic {
 public:
  TTessilTopic() : folder_(session_.OpenDatabase("kb", TessilFolder())) {}

  void Verify() {
    std::unique_ptr<TDataCursor> cursor = Cursor();
    if (!cursor->VerifyTable({})) std::abort();
  }
  void Optimize() {
    if (Cursor()->OptimizeTable("", true) != row_count) std::abort();
  }

 private:
  std::unique_ptr<TDataCursor> Cursor() {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(folder_);
    cursor->SetTableName("Topic");
    cursor->SetOptions({.exclusive = true});
    return cursor;
  }

  TDataSession session_;
  TDataDirectory& folder_;
};

class TSqliteTopic {
 public:
  TSqliteTopic() {
    CheckSqlite(sqlite3_open(SqlitePath().c_str(), &db_), db_);
    ExecSqlite(db_, ("PRAGMA cache_size=-" + std::to_string(kTopicCacheBytes / 1024)).c_str());
    ExecSqlite(db_, "PRAGMA synchronous=OFF");
  }
  ~TSqliteTopic() { sqlite3_close(db_); }
  TSqliteTopic(const TSqliteTopic&) = delete;
  TSqliteTopic& operator=(const TSqliteTopic&) = delete;

  void Verify() {
    sqlite3_stmt* check = nullptr;
    CheckSqlite(sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &check, nullptr), db_);
    if (sqlite3_step(check) != SQLITE_ROW ||
        std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") != 0) {
      std::abort();
    }
    sqlite3_finalize(check);
  }
  void Optimize() { ExecSqlite(db_, "VACUUM"); }

 private:
  sqlite3* db_ = nullptr;
};

// `TSide` is TTessilTopic or TSqliteTopic; `work` one of their operations.
template <typename TSide, void (TSide::*work)()>
void Run(benchmark::State& state) {
  TSide side;
  for (auto _ : state)
    (side.*work)();
  state.SetItemsProcessed(int64_t(state.iterations()) * row_count);
}

void BuildBothSides() {
  std::filesystem::remove_all(TessilFolder());
  std::filesystem::create_directories(TessilFolder());
  std::filesystem::remove(SqlitePath());
  BuildTessilTopic(TessilFolder(), row_count, false);
  BuildSqliteTopic(SqlitePath(), row_count);
}

// Takes --rows=N out of the arguments.
void ReadRowCount(int& argc, char** argv) {
  constexpr std::string_view kFlag = "--rows=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with(kFlag)) {
      row_count = uint32_t(std::strtoul(argv[i] + kFlag.size(), nullptr, 10));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (row_count == 0) row_count = kDefaultRows;
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  ReadRowCount(argc, argv);
  TDataEngine::Instance().Start();
  SetTopicCacheBudget();
  std::printf("Building Topic with %u rows on both sides...\n", row_count);
  BuildBothSides();
  using TRun = void (*)(benchmark::State&);
  const std::pair<const char*, TRun> runs[] = {
      {"verify/tessil", Run<TTessilTopic, &TTessilTopic::Verify>},
      {"verify/sqlite", Run<TSqliteTopic, &TSqliteTopic::Verify>},
      {"optimize/tessil", Run<TTessilTopic, &TTessilTopic::Optimize>},
      {"optimize/sqlite", Run<TSqliteTopic, &TSqliteTopic::Optimize>}};
  TRatioReporter reporter;
  reporter.RunRounds(argc, argv, runs, 3);
  const std::string rows = std::to_string(row_count) + " rows";
  reporter.PrintRoundsRatio("verify Topic, " + rows + " vs integrity_check", "verify/tessil",
                            "verify/sqlite", 1);
  reporter.PrintRoundsRatio("optimize Topic, " + rows + " vs VACUUM", "optimize/tessil",
                            "optimize/sqlite", 1);
  std::filesystem::remove_all(TessilFolder());
  std::filesystem::remove(SqlitePath());
  TDataEngine::Instance().Stop();
  return 0;
}
