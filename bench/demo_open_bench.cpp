// The demo's timed open, beside SQLite: making the demo's components,
// opening "SELECT * FROM Topic" live through its query on the encrypted
// sample table of 1,000,000 rows (the session asks for the password, and
// the demo's handler gives it) and reading the first 30 rows through the
// dataset, every field of each; against SQLite opening the same rows,
// unencrypted, and stepping 30 rows of the same statement. The open on the
// 1,000-row sample shows that it does not grow with the table.
//
// Targets: at most 0.8 of SQLite's time, under 1 ms, and the 1M-row open
// within 1.2 of the 1K-row one. --rows=N makes the big table smaller while
// developing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/demo_components.h"
#include "bench/ratio_reporter.h"
#include "bench/rows_option.h"
#include "bench/topic_sides.h"
#include "bench/topic_table.h"
#include "components/tessil_database.h"
#include "components/tessil_engine.h"
#include "components/tessil_query.h"
#include "engine/core/data_engine.h"
#include "framework/db_types.h"
#include "framework/field.h"
#include "tools/sample/demo_settings.h"
#include "tools/sample/sample_builder.h"
#include "tools/sample/sample_rows.h"

namespace tessil {
namespace {

constexpr int kFirstRows = 30;
constexpr double kTargetSeconds = 0.001;
uint32_t big_rows = kBigRows;

std::string SampleFolder(uint32_t rows) {
  return (std::filesystem::temp_directory_path() /
          ("tessil-demo-open-bench-" + std::to_string(rows)))
      .string();
}

std::string SqliteSample() {
  return (std::filesystem::temp_directory_path() / "tessil-demo-open-bench.sqlite").string();
}

TTopicRow SampleRow(uint32_t i) {
  static const TSampleRows rows(TSampleOptions{}.seed);
  return rows.Row(i, big_rows);
}

// Each field's value in its own form, as SQLite's side reads each column:
// texts as text, numbers and dates as numbers.
uint64_t ReadField(const TField& field) {
  if (field.IsNull()) return 0;
  switch (field.DataType()) {
    case TFieldType::ftString:
      return field.AsString().size();
    case TFieldType::ftBoolean:
      return field.AsBoolean();
    case TFieldType::ftDateTime:
      return uint64_t(field.AsDateTime());
    default:
      return uint64_t(field.AsInteger());
  }
}

// What a click does but for the log and the grid: the components made, the
// query opened, the first rows read field by field, and everything freed.
uint64_t DemoOpen(const std::string& folder) {
  TDemoComponents form;
  form.TESSILDatabase1().SetDirectory(folder);
  TTESSILQuery& query = form.TESSILQuery1();
  query.SQL().Clear();
  query.SQL().Add(kDemoSql);
  query.Open();
  uint64_t sum = 0;
  for (int row = 0; row < kFirstRows && !query.Eof(); ++row, query.Next()) {
    for (int i = 0; i < TDemoComponents::kPersistentFieldCount; ++i)
      sum += ReadField(form.PersistentField(i));
  }
  return sum;
}

void OpenTessil(benchmark::State& state) {
  const std::string folder = SampleFolder(uint32_t(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(DemoOpen(folder));
}

void OpenSqlite(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(SqliteOpenAndRead(kFirstRows, SqliteSample()));
}

void BuildSamples() {
  const TEngineSettings defaults = TDataEngine::Instance().settings;
  TSampleBuilder::SetBuildCaches();
  TDataEngine::Instance().Start();
  for (const uint32_t rows : {kSmallRows, big_rows}) {
    const std::string folder = SampleFolder(rows);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TSampleBuilder({.folder = folder, .rows = rows, .password = kDemoTablePassword}).Build();
  }
  TDataEngine::Instance().Stop();
  // The demo opens with the engine's own settings.
  TDataEngine::Instance().settings = defaults;
  BuildSqliteTopic(SqliteSample(), big_rows, false, SampleRow);
}

void RemoveSamples() {
  for (const uint32_t rows : {kSmallRows, big_rows})
    std::filesystem::remove_all(SampleFolder(rows));
  std::filesystem::remove(SqliteSample());
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  if (!TakeRowsOption(argc, argv, kSmallRows, big_rows)) {
    std::fprintf(stderr, "--rows=N takes a count of at least %u\n", kSmallRows);
    return 2;
  }
  BuildSamples();
  const std::string big = "demo-open30/tessil/" + std::to_string(big_rows);
  const std::string small = "demo-open30/tessil/" + std::to_string(kSmallRows);
  const std::string sqlite = "demo-open30/sqlite/" + std::to_string(big_rows);
  const auto us = benchmark::kMicrosecond;
  benchmark::RegisterBenchmark(small.c_str(), OpenTessil)->Arg(kSmallRows)->Unit(us);
  benchmark::RegisterBenchmark(big.c_str(), OpenTessil)->Arg(big_rows)->Unit(us);
  benchmark::RegisterBenchmark(sqlite.c_str(), OpenSqlite)->Unit(us);
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  const std::string big_run = big + "/" + std::to_string(big_rows);
  reporter.PrintRatio("demo open + first 30 rows vs SQLite", big_run, sqlite, 0.8);
  reporter.PrintRatio("demo open + first 30 rows, big vs 1K rows", big_run,
                      small + "/" + std::to_string(kSmallRows), 1.2);
  reporter.PrintTime("demo open + first 30 rows", big_run, kTargetSeconds);
  TTESSILEngine::Release();
  RemoveSamples();
  return 0;
}
