// The index file against SQLite, in one run: one million distinct random
// 4-byte keys inserted into an empty index, and then each looked up, with the
// same keys on both sides and the same cache budget (64 MB).
//
// Ours: a table with one Integer field and a unique secondary index on it,
// opened shared in a database folder; under one write bracket every key is
// built from a record (BuildKey) and inserted with its record slot, then the
// changes are written as any write is, under the table's rollback journal
// (the commit). A lookup is FindKey under a read bracket, which gives the
// record slot of the key it finds.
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
#include "engine/core/data_session.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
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
  // The folder whose presence says that the inserts left a table to look in.
  static std::string Path() { return TempPath("tessil-index-bench") + "/"; }

  explicit TBenchTable(bool create) : folder_(OpenFolder(session_, create)) {
    if (create) {
      TTableDefinition definition;
      definition.fields = {MakeField(1, "K", kTypeInteger)};
      definition.indexes.push_back(MakeIndex("ByK", {1}, true));
      folder_.CloseTableObject(folder_.CreateTableObject(kName, definition));
    }
    table_ = &folder_.OpenTableByName(kName, {});
  }
  ~TBenchTable() { folder_.CloseTableObject(*table_); }
  TBenchTable(const TBenchTable&) = delete;
  TBenchTable& operator=(const TBenchTable&) = delete;

  void InsertAll() {
    TDataFile& data = table_->DataFile();
    TIndexFile& index = table_->IndexFile();
    std::vector<uint8_t> record(data.RecordSize());
    std::vector<uint8_t> key(index.Definition(kIndex).key_size);
    table_->BeginWrite();
    for (uint32_t i = 0; i < kKeyCount; ++i) {
      SetIntegerField(data.Fields()[0], record.data(), KeyValue(i));
      index.BuildKey(kIndex, record.data(), key.data());
      index.InsertKey(kIndex, key.data(), i + 1);
    }
    table_->WriteChanges({.force_data_header = true});
    table_->EndWrite();
  }

  uint64_t LookUpAll() {
    TDataFile& data = table_->DataFile();
    TIndexFile& index = table_->IndexFile();
    std::vector<uint8_t> record(data.RecordSize());
    std::vector<uint8_t> key(index.Definition(kIndex).key_size);
    TIndexPath path;
    uint64_t sum = 0;
    table_->BeginRead();
    for (uint32_t i = 0; i < kKeyCount; ++i) {
      SetIntegerField(data.Fields()[0], record.data(), KeyValue(i));
      index.BuildKey(kIndex, record.data(), key.data());
      if (!index.FindKey(kIndex, key.data(), path)) std::abort();
      sum += path.pointer;
    }
    table_->EndRead();
    return sum;
  }

 private:
  static constexpr const char* kName = "bench";

  // The database on Path(), emptied first when `create`.
  static TDataDirectory& OpenFolder(TDataSession& session, bool create) {
    if (create) std::filesystem::remove_all(Path());
    std::filesystem::create_directories(Path());
    return session.OpenDatabase("Bench", Path());
  }

  TDataSession session_;
  TDataDirectory& folder_;
  TDataTable* table_ = nullptr;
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
  TDataEngine::Instance().settings.max_table_index_buffer_size = kCacheBytes;
  TDataEngine::Instance().Start();
  using TRun = void (*)(benchmark::State&);
  const std::pair<const char*, TRun> runs[] = {{"insert_1m/tessil", Insert<TBenchTable>},
                                               {"insert_1m/sqlite", Insert<TSqlite>},
                                               {"lookup_1m/tessil", LookUp<TBenchTable>},
                                               {"lookup_1m/sqlite", LookUp<TSqlite>}};
  TRatioReporter reporter;
  reporter.RunRounds(argc, argv, runs, 3);
  reporter.PrintRoundsRatio("insert 1M random keys vs SQLite", "insert_1m/tessil",
                            "insert_1m/sqlite", 1);
  reporter.PrintRoundsRatio("look up 1M random keys vs SQLite", "lookup_1m/tessil",
                            "lookup_1m/sqlite", 1);
  TDataEngine::Instance().Stop();
  std::filesystem::remove_all(TBenchTable::Path());
  std::filesystem::remove(TSqlite::Path());
  return 0;
}
