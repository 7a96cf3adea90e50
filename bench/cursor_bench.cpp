// Cursors against SQLite, in one run, on the demo's table "Topic" (13
// columns, encrypted for us, plain for SQLite), with the same page-cache
// budget on both sides (SQLite's default, 2 MB):
//  - open the table and read its first 30 rows in primary-key order, on a
//    table of 1,000,000 rows (and ours on 1,000 rows as well: opening must
//    not grow with the table);
//  - a full scan in primary-key order reading every field, on the same table
//    unencrypted on both sides; and ours encrypted, without a target: it
//    deciphers every byte of the 1.1 KB records, so that its time is the
//    cipher's (see the crypto benchmark), not the cursor's;
//  - a jump to the row at a random place n in primary-key order: ours goes
//    by the subtree counts, SQLite runs "LIMIT 1 OFFSET n".
// Then the system calls per row read on both sides and the peak resident
// memory of each side doing an open and a full scan in a process of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/peak_memory.h"
#include "bench/ratio_reporter.h"
#include "bench/syscall_counter.h"
#include "bench/topic_sides.h"
#include "bench/topic_table.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

constexpr int kFirstRows = 30;
constexpr int kJumps = 50;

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
  TTessilSide side(kBigRows, state.range(0) != 0);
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
    benchmark::DoNotOptimize(side.Jumps(seed++, kJumps));
}
void JumpSqlite(benchmark::State& state) {
  uint32_t seed = 1;
  for (auto _ : state)
    benchmark::DoNotOptimize(SqliteJumps(seed++, kJumps));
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
  SetTopicCacheBudget();
  if (side == "sqlite") {
    benchmark::DoNotOptimize(SqliteFullScan());
  } else {
    TTessilSide ours(side == "tessil-1k" ? kSmallRows : kBigRows);
    benchmark::DoNotOptimize(ours.FullScan());
  }
  TDataEngine::Instance().Stop();
  return 0;
}

double PeakOf(const char* self, const char* side) {
  return PeakMegabytes(self, {std::string("--peak-of=") + side});
}

void PrintPeakMemory(const char* self) {
  std::printf(
      "peak resident memory, open + full scan:    tessil 1M rows %.1f MB, tessil 1K rows "
      "%.1f MB, sqlite 1M rows %.1f MB\n",
      PeakOf(self, "tessil-1m"), PeakOf(self, "tessil-1k"), PeakOf(self, "sqlite"));
}

// Our tables: the demo's encrypted one of both sizes, and a plain one that
// shows what the scan costs without the cipher.
constexpr struct {
  uint32_t rows;
  bool encrypted;
} kTessilTables[] = {{kSmallRows, true}, {kBigRows, true}, {kBigRows, false}};

void BuildTables() {
  for (const auto& table : kTessilTables) {
    const std::string folder = TessilFolder(table.rows, table.encrypted);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    BuildTessilTopic(folder, table.rows, table.encrypted);
  }
  BuildSqliteTopic(SqlitePath(), kBigRows);
}

void RemoveTables() {
  for (const auto& table : kTessilTables)
    std::filesystem::remove_all(TessilFolder(table.rows, table.encrypted));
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
  SetTopicCacheBudget();
  BuildTables();
  const auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("open30/tessil/1k", OpenTessil)->Arg(kSmallRows)->Unit(ms);
  benchmark::RegisterBenchmark("open30/tessil/1m", OpenTessil)->Arg(kBigRows)->Unit(ms);
  benchmark::RegisterBenchmark("open30/sqlite/1m", OpenSqlite)->Unit(ms);
  benchmark::RegisterBenchmark("scan/tessil/1m", ScanTessil)->Arg(1)->Unit(ms)->Iterations(2);
  benchmark::RegisterBenchmark("scan/tessil-plain/1m", ScanTessil)->Arg(0)->Unit(ms)->Iterations(2);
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
  reporter.PrintRatio("full scan in key order vs SQLite", "scan/tessil-plain/1m/0/iterations:2",
                      "scan/sqlite/1m/iterations:2", 1.0);
  reporter.PrintRatio("full scan, our table encrypted, vs SQLite", "scan/tessil/1m/1/iterations:2",
                      "scan/sqlite/1m/iterations:2");
  reporter.PrintRatio("jump to row n vs LIMIT 1 OFFSET n", "jump50/tessil/1m",
                      "jump50/sqlite/1m/iterations:2", 1.0);
  PrintSyscallsPerRow();
  PrintPeakMemory(argv[0]);
  TDataEngine::Instance().Stop();
  RemoveTables();
  return 0;
}
