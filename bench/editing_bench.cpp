// Record editing against SQLite, in one run, on the demo's table "Topic" (13
// columns) with its primary index on ID and a secondary index on ProductID,
// plain on both sides, ours encrypted as well, with the same page-cache
// budget on both sides (SQLite's default, 2 MB):
//  - N inserts of generated rows in one transaction: ours through a
//    cursor's InsertRecord, SQLite's by a prepared INSERT;
//  - N / 10 updates of random rows, found by ID, of the non-key EditDate,
//    in one transaction: ours by FindKey, GetCurrentRecord with the lock and
//    ModifyRecord, SQLite's by a prepared UPDATE ... WHERE ID=?;
//  - N / 10 deletes of distinct random rows by ID, in one transaction: ours
//    by FindKey and DeleteRecord, SQLite's by a prepared DELETE.
// Every benchmark shows the system calls per row it made. Then the peak
// resident memory of each side doing the inserts in a process of its own.
// "--rows=N" sets N. The default, 100,000, keeps the run to minutes while a
// transaction's cost per row still grows with its size; the sizes that tell
// most are "--rows=1000000".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/editing_sides.h"
#include "bench/peak_memory.h"
#include "bench/ratio_reporter.h"
#include "bench/syscall_counter.h"
#include "bench/topic_table.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

constexpr uint32_t kDefaultRows = 100'000;
constexpr uint32_t kRowsPerEdit = 10;
constexpr const char* kRowsOption = "--rows=";
constexpr const char* kPeakOption = "--peak-of=";

uint32_t g_rows = kDefaultRows;
// The sides whose table holds every inserted row.
std::set<TEditingSide> g_full_tables;

uint32_t Edits() {
  return g_rows / kRowsPerEdit;
}

// Random IDs of inserted rows, some more than once.
std::vector<int32_t> UpdateIds() {
  std::mt19937 random(7);
  std::vector<int32_t> ids(Edits());
  for (int32_t& id : ids)
    id = int32_t(random() % g_rows + 1);
  return ids;
}

// Distinct random IDs of inserted rows.
std::vector<int32_t> DeleteIds() {
  std::vector<int32_t> ids(g_rows);
  std::iota(ids.begin(), ids.end(), 1);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
  ids.resize(Edits());
  return ids;
}

// Runs `work` as the one iteration of `state`, reporting rows per second
// and the system calls per row.
template <typename Work>
void Measure(benchmark::State& state, uint32_t rows, Work work) {
  const TSyscallCounter counter;
  uint64_t calls = 0;
  for (auto _ : state) {
    counter.Start();
    work();
    calls = counter.Stop();
  }
  state.SetItemsProcessed(int64_t(rows));
  if (counter.Available()) state.counters["syscalls/row"] = double(calls) / rows;
}

void Insert(benchmark::State& state, TEditingSide side) {
  Measure(state, g_rows, [side] { InsertRows(side, g_rows); });
  g_full_tables.insert(side);
}

// Before an update or a delete (outside the timed loop): the side's table
// with every row, inserted again when a delete took rows out or no insert
// ran before.
void RequireFullTable(TEditingSide side) {
  if (g_full_tables.contains(side)) return;
  InsertRows(side, g_rows);
  g_full_tables.insert(side);
}

void Update(benchmark::State& state, TEditingSide side) {
  RequireFullTable(side);
  const std::vector<int32_t> ids = UpdateIds();
  Measure(state, Edits(), [&] { UpdateRows(side, ids); });
}

void Delete(benchmark::State& state, TEditingSide side) {
  RequireFullTable(side);
  const std::vector<int32_t> ids = DeleteIds();
  Measure(state, Edits(), [&] { DeleteRows(side, ids); });
  g_full_tables.erase(side);
}

// The inserts of one side in this process, started again by PeakMegabytes.
int RunPeakChild(const std::string& name) {
  TEditingSide side{};
  if (!SideNamed(name, side)) return 2;
  TDataEngine::Instance().Start();
  SetTopicCacheBudget();
  InsertRows(side, g_rows);
  TDataEngine::Instance().Stop();
  return 0;
}

void PrintPeakMemory(const char* self) {
  std::printf("peak resident memory, %u inserts:", g_rows);
  const std::string rows = kRowsOption + std::to_string(g_rows);
  for (const TEditingSide side : kEditingSides) {
    const double megabytes = PeakMegabytes(self, {kPeakOption + SideName(side), rows});
    std::printf(" %s %.1f MB%s", SideName(side).c_str(), megabytes,
                side == TEditingSide::kSqlite ? "\n" : ",");
  }
}

std::string RunName(const char* operation, TEditingSide side) {
  return std::string(operation) + "/" + SideName(side);
}

void RegisterBenchmarks() {
  constexpr struct {
    const char* name;
    void (*run)(benchmark::State&, TEditingSide);
  } kOperations[] = {{"insert", Insert}, {"update", Update}, {"delete", Delete}};
  for (const auto& operation : kOperations) {
    for (const TEditingSide side : kEditingSides) {
      benchmark::RegisterBenchmark(RunName(operation.name, side).c_str(), operation.run, side)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
}

void PrintRatios(TRatioReporter& reporter) {
  for (const char* operation : {"insert", "update", "delete"}) {
    for (const TEditingSide ours : {TEditingSide::kTessil, TEditingSide::kTessilEncrypted}) {
      const std::string what = std::string(operation) + " by cursor" +
                               (ours == TEditingSide::kTessilEncrypted ? ", encrypted," : "") +
                               " vs SQLite";
      // The names benchmark gives runs of a fixed iteration count.
      reporter.PrintRatio(what, RunName(operation, ours) + "/iterations:1",
                          RunName(operation, TEditingSide::kSqlite) + "/iterations:1", 1.0);
    }
  }
}

// Takes "--rows=N" out of the arguments; false for a bad count.
bool TakeRowsOption(int& argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kRowsOption, std::strlen(kRowsOption)) != 0) continue;
    const long rows = std::strtol(argv[i] + std::strlen(kRowsOption), nullptr, 10);
    if (rows < long(kRowsPerEdit) || rows > long(INT32_MAX)) return false;
    g_rows = uint32_t(rows);
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    return true;
  }
  return true;
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  if (!TakeRowsOption(argc, argv)) {
    std::fprintf(stderr, "%s: --rows= takes a count from %u\n", argv[0], kRowsPerEdit);
    return 2;
  }
  if (argc == 2 && std::strncmp(argv[1], kPeakOption, std::strlen(kPeakOption)) == 0) {
    return RunPeakChild(argv[1] + std::strlen(kPeakOption));
  }
  TDataEngine::Instance().Start();
  SetTopicCacheBudget();
  RegisterBenchmarks();
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  PrintRatios(reporter);
  PrintPeakMemory(argv[0]);
  TDataEngine::Instance().Stop();
  RemoveEditingTables();
  return 0;
}
