// The index file against SQLite, in one run: one million distinct random
// 4-byte keys inserted into an empty index, and then each looked up, with the
// same keys on both sides and the same cache budget (64 MB).
//
// Ours: a table with one Integer field and a unique secondary index on it;
// every key is built from a record (BuildKey) and inserted with its record
// slot, then the pages and the header are written (the commit). A lookup is
// FindKey, which gives the record slot of the key it finds.
// SQLite: a table with an INTEGER PRIMARY KEY and a secondary index on the
// key column; the inserts run in one transaction, and a lookup is a prepared
// "SELECT id ... WHERE k = ?". Neither side syncs to the device.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "consts/data_types.h"
#include "engine/core/data_engine.h"
#include "engine/index/index_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/record_values.h"
#include "tests/engine/buffers/test_buffered_file.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil {
namespace {

constexpr uint32_t kKeyCount = 1'000'000;
constexpr int32_t kCacheBytes = 64 << 20;
constexpr uint8_t kIndex = 1;
// Multiplying by an odd constant permutes the 32-bit values: distinct keys
// in a random-looking order.
constexpr uint32_t kScatter = 2'654'435'761u;

int32_t KeyValue(uint32_t i) {
  return int32_t(i * kScatter + 12345u);
}

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// A table of one Integer field with a unique secondary index on it.
class TBenchTable {
 public:
  // The file whose presence says that the inserts left a table to look in.
  static std::string Path() { return TempPath("tessil-index-bench.idx"); }

  explicit TBenchTable(bool create) : data_(owner_), index_(owner_, data_) {
    data_.SetFileName(TempPath("tessil-index-bench.dat"));
    index_.SetFileName(Path());
    if (!create) {
      data_.OpenDataFile();
      index_.OpenIndexFile();
      return;
    }
    TTableDefinition definition;
    definition.fields = {MakeField(1, "K", kTypeInteger)};
    definition.indexes.push_back(MakeIndex("ByK", {1}, true));
    const uint32_t record_size = ValidateTableDefinition(definition, "Bench");
    data_.Create(definition, record_size, {});
    index_.Create(definition);
  }

  void InsertAll() {
    std::vector<uint8_t> record(data_.RecordSize());
    std::vector<uint8_t> key(index_.Definition(kIndex).key_size);
    for (uint32_t i = 0; i < kKeyCount; ++i) {
      SetIntegerField(data_.Fields()[0], record.data(), KeyValue(i));
      index_.BuildKey(kIndex, record.data(), key.data());
      index_.InsertKey(kIndex, key.data(), i + 1);
    }
    index_.FlushBuffers(false);
    index_.WriteHeader(true);
    data_.WriteHeader(true);
  }

  uint64_t LookUpAll() {
    std::vector<uint8_t> record(data_.RecordSize());
    std::vector<uint8_t> key(index_.Definition(kIndex).key_size);
    TIndexPath path;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < kKeyCount; ++i) {
      SetIntegerField(data_.Fields()[0], record.data(), KeyValue(i));
      index_.BuildKey(kIndex, record.data(), key.data());
      if (!index_.FindKey(kIndex, key.data(), path)) std::abort();
      sum += path.pointer;
    }
    return sum;
  }

 private:
  TFakeTable owner_;
  TDataFile data_;
  TIndexFile index_;
};

void Check(int result, sqlite3* db) {
  if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// An open SQLite database with the same cache budget and no syncing.
class TSqlite {
 public:
  static std::string Path() { return TempPath("tessil-index-bench.sqlite"); }

  explicit TSqlite(bool create) {
    if (create) std::filesystem::remove(Path());
    Check(sqlite3_open(Path().c_str(), &db_), db_);
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA cache_size=-" + std::to_string(kCacheBytes / 1024));
    if (create) {
      Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, k INTEGER)");
      Exec("CREATE INDEX t_k ON t(k)");
    }
  }
  ~TSqlite() { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    Check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), db_);
  }

  void InsertAll() {
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db_, "INSERT INTO t(id, k) VALUES(?, ?)", -1, &insert, nullptr), db_);
    Exec("BEGIN");
    for (uint32_t i = 0; i < kKeyCount; ++i) {
      sqlite3_bind_int64(insert, 1, i + 1);
      sqlite3_bind_int(insert, 2, KeyValue(i));
      Check(sqlite3_step(insert), db_);
      sqlite3_reset(insert);
    }
    Exec("COMMIT");
    sqlite3_finalize(insert);
  }

  uint64_t LookUpAll() {
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db_, "SELECT id FROM t WHERE k = ?", -1, &select, nullptr), db_);
    uint64_t sum = 0;
    Exec("BEGIN");
    for (uint32_t i = 0; i < kKeyCount; ++i) {
      sqlite3_bind_int(select, 1, KeyValue(i));
      if (sqlite3_step(select) != SQLITE_ROW) std::abort();
      sum += uint64_t(sqlite3_column_int64(select, 0));
      sqlite3_reset(select);
    }
    Exec("COMMIT");
    sqlite3_finalize(select);
    return sum;
  }

 private:
  sqlite3* db_ = nullptr;
};

// `TStore` is TBenchTable or TSqlite: made empty or opened by its
// constructor, filled by InsertAll, searched by LookUpAll.
template <typename TStore>
void Insert(benchmark::State& state) {
  for (auto _ : state)
    TStore(true).InsertAll();
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeyCount);
}

// Lookups run on the files the inserts left (made here when a filter skipped
// the inserts), opened afresh, so that the first round also reads the pages
// from the file.
template <typename TStore>
void LookUp(benchmark::State& state) {
  if (!std::filesystem::exists(TStore::Path())) TStore(true).InsertAll();
  TStore store(false);
  for (auto _ : state)
    benchmark::DoNotOptimize(store.LookUpAll());
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeyCount);
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  constexpr int kRounds = 3;
  // Google Benchmark names a run with a fixed iteration count this way.
  const auto run_name = [](const char* name) {
    return std::string(name) + "/iterations:" + std::to_string(kRounds);
  };
  TDataEngine::Instance().settings.max_table_index_buffer_size = kCacheBytes;
  using TRun = void (*)(benchmark::State&);
  const std::pair<const char*, TRun> runs[] = {{"insert_1m/tessil", Insert<TBenchTable>},
                                               {"insert_1m/sqlite", Insert<TSqlite>},
                                               {"lookup_1m/tessil", LookUp<TBenchTable>},
                                               {"lookup_1m/sqlite", LookUp<TSqlite>}};
  for (const auto& [name, run] : runs)
    benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("insert 1M random keys vs SQLite", run_name("insert_1m/tessil"),
                      run_name("insert_1m/sqlite"), 1);
  reporter.PrintRatio("look up 1M random keys vs SQLite", run_name("lookup_1m/tessil"),
                      run_name("lookup_1m/sqlite"), 1);
  for (const char* name :
       {"tessil-index-bench.dat", "tessil-index-bench.idx", "tessil-index-bench.sqlite"}) {
    std::filesystem::remove(TempPath(name));
  }
  return 0;
}
