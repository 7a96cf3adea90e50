// Adding a secondary index to a table of one million rows, beside SQLite's
// CREATE INDEX on the same data, with the same cache budget (64 MB).
//
// Ours: a table of two Integer fields (Id, the primary key, and V, a
// scattered value), opened exclusively through a cursor; AddSecondaryIndex
// on V reads every record, sorts the keys and inserts them, and writes the
// index under the table's rollback journal. SQLite: a table with an INTEGER
// PRIMARY KEY and the value column; CREATE INDEX on the value. Each round
// drops the index again outside the timing. Neither side syncs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "consts/data_types.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil {
namespace {

constexpr uint32_t kRowCount = 1'000'000;
constexpr int32_t kCacheBytes = 64 << 20;
constexpr uint32_t kScatter = 2'654'435'761u;
constexpr const char* kTable = "rows";

int32_t ValueOf(uint32_t i) {
  return int32_t(i * kScatter + 777u);
}

std::string BenchPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// The table of a million rows in its own folder, with a cursor on it.
class TRowsTable {
 public:
  TRowsTable() : folder_(OpenFolder(session_)) {
    TTableDefinition definition;
    definition.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "V", kTypeInteger)};
    definition.indexes = {MakeIndex("", {1}, true)};
    TDataTable& table = folder_.CreateTableObject(kTable, definition);
    Fill(table);
    folder_.CloseTableObject(table);
    cursor_ = TDataCursor::Create(folder_);
    cursor_->SetTableName(kTable);
    cursor_->SetOptions({.exclusive = true});
    cursor_->OpenCursor();
  }
  ~TRowsTable() {
    cursor_.reset();
    std::filesystem::remove_all(Path());
  }
  TRowsTable(const TRowsTable&) = delete;
  TRowsTable& operator=(const TRowsTable&) = delete;

  void AddIndex() { cursor_->AddSecondaryIndex(MakeIndex("ByV", {2}, false)); }
  void DropIndex() { cursor_->DeleteIndex("ByV"); }

 private:
  static std::string Path() { return BenchPath("tessil-restructure-bench") + "/"; }
  static TDataDirectory& OpenFolder(TDataSession& session) {
    std::filesystem::remove_all(Path());
    std::filesystem::create_directories(Path());
    return session.OpenDatabase("Bench", Path());
  }
  // The rows and their primary keys, written in one write.
  static void Fill(TDataTable& table) {
    TDataFile& data = table.DataFile();
    TIndexFile& index = table.IndexFile();
    std::vector<uint8_t> record(data.RecordSize());
    std::vector<uint8_t> key(index.Definition(kPrimaryIndex).key_size);
    for (uint32_t i = 0; i < kRowCount; ++i) {
      std::fill(record.begin(), record.end(), uint8_t{0});
      SetIntegerField(data.Fields()[0], record.data(), int32_t(i + 1));
      SetIntegerField(data.Fields()[1], record.data(), ValueOf(i));
      const uint32_t slot = data.InsertRecord(record.data());
      index.BuildKey(kPrimaryIndex, record.data(), key.data());
      index.InsertKey(kPrimaryIndex, key.data(), slot);
    }
    table.WriteChanges({.force_data_header = true});
  }

  TDataSession session_;
  TDataDirectory& folder_;
  std::unique_ptr<TDataCursor> cursor_;
};

class TSqliteRows {
 public:
  TSqliteRows() {
    std::filesystem::remove(Path());
    if (sqlite3_open(Path().c_str(), &db_) != SQLITE_OK) std::abort();
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA cache_size=-" + std::to_string(kCacheBytes / 1024));
    Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO t(id, v) VALUES(?, ?)", -1, &insert, nullptr);
    Exec("BEGIN");
    for (uint32_t i = 0; i < kRowCount; ++i) {
      sqlite3_bind_int64(insert, 1, i + 1);
      sqlite3_bind_int(insert, 2, ValueOf(i));
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    Exec("COMMIT");
    sqlite3_finalize(insert);
  }
  ~TSqliteRows() {
    sqlite3_close(db_);
    std::filesystem::remove(Path());
  }
  TSqliteRows(const TSqliteRows&) = delete;
  TSqliteRows& operator=(const TSqliteRows&) = delete;

  void AddIndex() { Exec("CREATE INDEX t_v ON t(v)"); }
  void DropIndex() { Exec("DROP INDEX t_v"); }

 private:
  static std::string Path() { return BenchPath("tessil-restructure-bench.sqlite"); }
  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db_));
      std::abort();
    }
  }

  sqlite3* db_ = nullptr;
};

// `TStore` is TRowsTable or TSqliteRows.
template <typename TStore>
void AddIndex(benchmark::State& state) {
  TStore store;
  for (auto _ : state) {
    store.AddIndex();
    state.PauseTiming();
    store.DropIndex();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRowCount);
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  using namespace tessil;
  TDataEngine::Instance().settings.max_table_index_buffer_size = kCacheBytes;
  TDataEngine::Instance().Start();
  using TRun = void (*)(benchmark::State&);
  const std::pair<const char*, TRun> runs[] = {{"add_index_1m/tessil", AddIndex<TRowsTable>},
                                               {"add_index_1m/sqlite", AddIndex<TSqliteRows>}};
  TRatioReporter reporter;
  reporter.RunRounds(argc, argv, runs, 3);
  reporter.PrintRoundsRatio("add an index to 1M rows vs SQLite", "add_index_1m/tessil",
                            "add_index_1m/sqlite", 1);
  TDataEngine::Instance().Stop();
  return 0;
}
