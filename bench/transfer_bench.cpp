// Exporting the demo's table "Topic" (13 columns) to a CSV file and
// importing that file into an empty table, beside SQLite doing the same
// through its API, in one run on the same rows: ours by a cursor's
// ExportToText and ImportFromText, SQLite's by a SELECT written out as CSV
// and a prepared INSERT in one transaction fed by a CSV reader.
// "--rows=N" sets the row count. The default, 100,000, keeps the run short;
// the demo's size is "--rows=1000000".
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/rows_option.h"
#include "bench/topic_table.h"
#include "bench/transfer_sides.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

constexpr uint32_t kDefaultRows = 100'000;

uint32_t g_rows = kDefaultRows;

void Measure(benchmark::State& state, int64_t (*work)(uint32_t rows)) {
  // Each side starts without the dirty pages of what ran before it, which
  // the system would otherwise make it wait for.
  sync();
  int64_t rows = 0;
  for (auto _ : state)
    rows = work(g_rows);
  if (rows != int64_t(g_rows)) state.SkipWithError("a side lost rows");
  state.SetItemsProcessed(rows);
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  if (!TakeRowsOption(argc, argv, 1, g_rows)) {
    std::fprintf(stderr, "%s: --rows= takes a count from 1\n", argv[0]);
    return 2;
  }
  TDataEngine::Instance().Start();
  SetTopicCacheBudget();
  std::printf("preparing %u rows on both sides...\n", g_rows);
  PrepareTransferTables(g_rows);
  const struct {
    const char* name;
    int64_t (*work)(uint32_t);
  } runs[] = {{"export/tessil", TessilExport},
              {"export/sqlite", SqliteExport},
              {"import/tessil", TessilImport},
              {"import/sqlite", SqliteImport}};
  for (const auto& run : runs) {
    benchmark::RegisterBenchmark(run.name, Measure, run.work)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("CSV export by cursor vs SQLite", "export/tessil/iterations:1",
                      "export/sqlite/iterations:1", 1.0);
  reporter.PrintRatio("CSV import by cursor vs SQLite", "import/tessil/iterations:1",
                      "import/sqlite/iterations:1", 1.0);
  TDataEngine::Instance().Stop();
  RemoveTransferFiles(g_rows);
  return 0;
}
