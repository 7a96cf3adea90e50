// Cursors against SQLite, in one run, on the demo's table "Topic" (13
// columns, encrypted for us, plain for SQLite), with the same page-cache
// budget on both sides (SQLite's default, 2 MB):
//  - open the table and read its first 30 rows in primary-key order, on a
//    table of 1,000,000 rows (and ours on 1,000 rows as well: opening must
//    not grow with the table);
//  - a full scan in primary-key order reading every field;
//  - a jump to the row at a random place n in primary-key order: ours goes
//    by the subtree counts, SQLite runs "LIMIT 1 OFFSET n".
// Then the system calls per row read on both sides and the peak resident
// memory of each side doing an open and a full scan in a process of its own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/syscall_counter.h"
#include "bench/topic_table.h"
#include "consts/data_types.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

constexpr uint32_t kBigRows = 1'000'000;
constexpr uint32_t kSmallRows = 1'000;
constexpr int32_t kCacheBytes = 2 << 20;
constexpr int kFirstRows = 30;
constexpr int kJumps = 50;
// Rows per read bracket of a scan, as a filter scan releases its read lock.
constexpr uint32_t kScanBatch = 10'000;

std::string TessilFolder(uint32_t rows) {
  return (std::filesystem::temp_directory_path() / ("tessil-cursor-bench-" + std::to_string(rows)))
      .string();
}
std::string SqlitePath() {
  return (std::filesystem::temp_directory_path() / "tessil-cursor-bench.sqlite").string();
}

void SetCacheBudget() {
  TEngineSettings& settings = TDataEngine::Instance().settings;
  settings.max_table_data_buffer_size = kCacheBytes;
  settings.max_table_index_buffer_size = kCacheBytes;
}

// Touches every field of a record of ours, as a caller showing it would.
uint64_t ReadFields(const std::vector<TFieldDefinition>& fields, const uint8_t* record) {
  uint64_t sum = 0;
  for (const TFieldDefinition& field : fields) {
    if (IsFieldNull(field, record)) continue;
    if (field.data_type == kTypeString) {
      const std::span<const uint8_t> bytes = FieldBytes(field, record);
      sum += strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } else if (field.data_type == kTypeTimestamp) {
      sum += uint64_t(*GetFloatField(field, record));
    } else {
      sum += uint64_t(*GetIntegerField(field, record));
    }
  }
  return sum;
}

uint64_t ReadColumns(sqlite3_stmt* statement) {
  uint64_t sum = 0;
  for (int column = 0; column < kTopicColumns; ++column) {
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_TEXT:
        sqlite3_column_text(statement, column);
        sum += uint64_t(sqlite3_column_bytes(statement, column));
        break;
      case SQLITE_FLOAT:
        sum += uint64_t(sqlite3_column_double(statement, column));
        break;
      default:
        sum += uint64_t(sqlite3_column_int64(statement, column));
    }
  }
  return sum;
}

// Our side: a session that knows the table's password, as the demo's does
// after its first open.
class TTessilSide {
 public:
  explicit TTessilSide(uint32_t rows) : folder_(TessilFolder(rows)) {
    session_.AddPassword(kTopicPassword);
  }

  // Opens the database and the table, reads `rows` rows, closes both.
  uint64_t OpenAndRead(int rows) {
    TDataDirectory& database = session_.OpenDatabase("kb", folder_);
    uint64_t sum = 0;
    {
      std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(database);
      cursor->SetTableName("Topic");
      cursor->OpenCursor();
      std::vector<uint8_t> record(cursor->RecordSize());
      for (int i = 0; i < rows && cursor->GetNextRecord(record.data()) == 0; ++i)
        sum += ReadFields(cursor->Fields(), record.data());
    }
    session_.CloseDatabase(&database);
    return sum;
  }
  uint64_t FullScan() {
    return WithCursor([](TDataCursor& cursor) {
      uint64_t sum = 0;
      cursor.MoveToBeginning();
      uint16_t result = 0;
      while (result == 0) {
        result = cursor.ReadRecords(true, kScanBatch, [&](const uint8_t* record) {
          sum += ReadFields(cursor.Fields(), record);
          return true;
        });
      }
      return sum;
    });
  }
  uint64_t Jumps(uint32_t seed) {
    return WithCursor([seed](TDataCursor& cursor) {
      std::mt19937 random(seed);
      std::vector<uint8_t> record(cursor.RecordSize());
      uint64_t sum = 0;
      for (int i = 0; i < kJumps; ++i) {
        if (!cursor.GotoSequenceNumber(int32_t(random() % kBigRows + 1))) std::abort();
        cursor.GetCurrentRecord(record.data());
        sum += ReadFields(cursor.Fields(), record.data());
      }
      return sum;
    });
  }

 private:
  template <typename Work>
  uint64_t WithCursor(Work work) {
    TDataDirectory& database = session_.OpenDatabase("kb", folder_);
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(database);
    cursor->SetTableName("Topic");
    cursor->OpenCursor();
    const uint64_t sum = work(*cursor);
    cursor.reset();
    session_.CloseDatabase(&database);
    return sum;
  }

  std::string folder_;
  TDataSession session_;
};

class TSqliteSide {
 public:
  TSqliteSide() {
    if (sqlite3_open_v2(SqlitePath().c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      std::abort();
    }
  }
  ~TSqliteSide() { sqlite3_close(db_); }
  TSqliteSide(const TSqliteSide&) = delete;
  TSqliteSide& operator=(const TSqliteSide&) = delete;

  // Runs `sql`, reading up to `rows` rows (all of them when negative).
  uint64_t Select(const char* sql, int rows, int64_t offset = -1) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
    if (offset >= 0) sqlite3_bind_int64(statement, 1, offset);
    uint64_t sum = 0;
    for (int i = 0; (rows < 0 || i < rows) && sqlite3_step(statement) == SQLITE_ROW; ++i)
      sum += ReadColumns(statement);
    sqlite3_finalize(statement);
    return sum;
  }

 private:
  sqlite3* db_ = nullptr;
};

uint64_t SqliteOpenAndRead(int rows) {
  return TSqliteSide().Select("SELECT * FROM Topic", rows);
}
uint64_t SqliteFullScan() {
  return TSqliteSide().Select("SELECT * FROM Topic", -1);
}
uint64_t SqliteJumps(uint32_t seed) {
  TSqliteSide side;
  std::mt19937 random(seed);
  uint64_t sum = 0;
  for (int i = 0; i < kJumps; ++i) {
    sum += side.Select("SELECT * FROM Topic LIMIT 1 OFFSET ?", 1, int64_t(random() % kBigRows));
  }
  return sum;
}

void OpenTessil(benchmark::State& state) {
  TTessilSide side(uint32_t(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(side.OpenAndRead(kFirstRows));
}
void OpenSqlite(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(SqliteOpenAndRead(kFirstRows));
}
void ScanTessil(benchmark::State& state) {
  TTessilSide side(kBigRows);
  for (auto _ : state)
    benchmark::DoNotOptimize(side.FullScan());
  state.SetItemsProcessed(int64_t(state.iterations()) * kBigRows);
}
void ScanSqlite(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(SqliteFullScan());
  state.SetItemsProcessed(int64_t(state.iterations()) * kBigRows);
}
void JumpTessil(benchmark::State& state) {
  TTessilSide side(kBigRows);
  uint32_t seed = 1;
  for (auto _ : state)
    benchmark::DoNotOptimize(side.Jumps(seed++));
}
void JumpSqlite(benchmark::State& state) {
  uint32_t seed = 1;
  for (auto _ : state)
    benchmark::DoNotOptimize(SqliteJumps(seed++));
}

// System calls per row read: an open with its first 30 rows, and a scan.
void PrintSyscallsPerRow() {
  const TSyscallCounter counter;
  if (!counter.Available()) {
    std::printf("system calls per row: not countable here (no perf tracepoint access)\n");
    return;
  }
  const auto count = [&](auto work) {
    counter.Start();
    benchmark::DoNotOptimize(work());
    return double(counter.Stop());
  };
  TTessilSide ours(kBigRows);
  const double open_ours = count([&] { return ours.OpenAndRead(kFirstRows); }) / kFirstRows;
  const double open_sqlite = count([] { return SqliteOpenAndRead(kFirstRows); }) / kFirstRows;
  const double scan_ours = count([&] { return ours.FullScan(); }) / kBigRows;
  const double scan_sqlite = count([] { return SqliteFullScan(); }) / kBigRows;
  std::printf("system calls per row, open + first 30 rows: tessil %.2f, sqlite %.2f\n", open_ours,
              open_sqlite);
  std::printf("system calls per row, full scan:           tessil %.4f, sqlite %.4f\n", scan_ours,
              scan_sqlite);
}

// Peak resident memory of one side doing an open and a full scan, run in a
// fresh process of its own (this program, started again).
int RunPeakChild(const std::string& side) {
  TDataEngine::Instance().Start();
  SetCacheBudget();
  if (side == "sqlite") {
    benchmark::DoNotOptimize(SqliteFullScan());
  } else {
    TTessilSide ours(side == "tessil-1k" ? kSmallRows : kBigRows);
    benchmark::DoNotOptimize(ours.FullScan());
  }
  TDataEngine::Instance().Stop();
  return 0;
}

double PeakMegabytes(const char* self, const char* side) {
  const pid_t child = fork();
  if (child == 0) {
    const std::string argument = std::string("--peak-of=") + side;
    execl("/proc/self/exe", self, argument.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes
}

void PrintPeakMemory(const char* self) {
  std::printf(
      "peak resident memory, open + full scan:    tessil 1M rows %.1f MB, tessil 1K rows "
      "%.1f MB, sqlite 1M rows %.1f MB\n",
      PeakMegabytes(self, "tessil-1m"), PeakMegabytes(self, "tessil-1k"),
      PeakMegabytes(self, "sqlite"));
}

void BuildTables() {
  for (const uint32_t rows : {kSmallRows, kBigRows}) {
    std::filesystem::remove_all(TessilFolder(rows));
    std::filesystem::create_directories(TessilFolder(rows));
    BuildTessilTopic(TessilFolder(rows), rows);
  }
  BuildSqliteTopic(SqlitePath(), kBigRows);
}

void RemoveTables() {
  for (const uint32_t rows : {kSmallRows, kBigRows})
    std::filesystem::remove_all(TessilFolder(rows));
  std::filesystem::remove(SqlitePath());
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  constexpr const char* kPeakOption = "--peak-of=";
  if (argc == 2 && std::strncmp(argv[1], kPeakOption, std::strlen(kPeakOption)) == 0) {
    return RunPeakChild(argv[1] + std::strlen(kPeakOption));
  }
  TDataEngine::Instance().Start();
  SetCacheBudget();
  BuildTables();
  const auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("open30/tessil/1k", OpenTessil)->Arg(kSmallRows)->Unit(ms);
  benchmark::RegisterBenchmark("open30/tessil/1m", OpenTessil)->Arg(kBigRows)->Unit(ms);
  benchmark::RegisterBenchmark("open30/sqlite/1m", OpenSqlite)->Unit(ms);
  benchmark::RegisterBenchmark("scan/tessil/1m", ScanTessil)->Unit(ms)->Iterations(2);
  benchmark::RegisterBenchmark("scan/sqlite/1m", ScanSqlite)->Unit(ms)->Iterations(2);
  benchmark::RegisterBenchmark("jump50/tessil/1m", JumpTessil)->Unit(ms);
  benchmark::RegisterBenchmark("jump50/sqlite/1m", JumpSqlite)->Unit(ms)->Iterations(2);
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("open + first 30 rows of 1M vs SQLite", "open30/tessil/1m/1000000",
                      "open30/sqlite/1m", 0.8);
  reporter.PrintRatio("open + first 30 rows, 1M rows vs 1K rows", "open30/tessil/1m/1000000",
                      "open30/tessil/1k/1000", 1.2);
  reporter.PrintRatio("full scan in key order vs SQLite", "scan/tessil/1m/iterations:2",
                      "scan/sqlite/1m/iterations:2", 1.0);
  reporter.PrintRatio("jump to row n vs LIMIT 1 OFFSET n", "jump50/tessil/1m",
                      "jump50/sqlite/1m/iterations:2", 1.0);
  PrintSyscallsPerRow();
  PrintPeakMemory(argv[0]);
  TDataEngine::Instance().Stop();
  RemoveTables();
  return 0;
}
