// A filter condition of a few comparisons and a LIKE over one million
// records, beside SQLite evaluating the same WHERE clause over the same rows.
//
// What is measured, on each side one full pass that counts the qualifying
// records:
//   ours    the condition parsed, checked and prepared once (outside the
//           timing), then evaluated for every record; the column callback
//           copies each field value out of a record buffer in the data
//           file's record format. Two runs: over the buffers held in memory
//           (the evaluator alone), and over a table's records read through a
//           cursor in primary-index order (what a filter costs in earnest).
//   SQLite  SELECT count(*) with the same WHERE over an in-memory table of the
//           same rows and no index on the columns: a full scan, which reads
//           every row from SQLite's in-memory pages.
// LIKE is case-sensitive on both sides (PRAGMA case_sensitive_like).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/names.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "expr/evaluation_host.h"
#include "expr/expression_evaluator.h"
#include "expr/expression_parser.h"
#include "expr/expression_verifier.h"
#include "expr/node_values.h"
#include "expr/tree_preparation.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil {
namespace {

// This is also the per-iteration count passed to SetItemsProcessed on every side.
constexpr uint32_t kRecordCount = 1'000'000;
// A fixed seed makes MakeRows give the same rows, and so the same match count, on every run.
constexpr unsigned kSeed = 20240611;
constexpr uint32_t kLocale = 0;
// Records read in one read bracket by the cursor run.
constexpr uint32_t kScanBatch = 10'000;
// This text is parsed by our side and pasted verbatim after WHERE on SQLite's, so it has to read
// the same in both dialects.
constexpr const char* kCondition =
    "qty > 100 AND price < 500.0 AND code <> 'ZZ' AND name LIKE '%ab%'";

// The field numbers are 1 to 4 in list order. TRecordColumns binds the i-th entry as field i + 1,
// so the order must follow these numbers.
std::vector<TFieldDefinition> Fields() {
  return {MakeField(1, "qty", kTypeInteger), MakeField(2, "price", kTypeFloat),
          MakeField(3, "code", kTypeString, 4), MakeField(4, "name", kTypeString, 20)};
}

struct TRow {
  int32_t qty;
  double price;
  std::string code;
  std::string name;
};

// qty is 0 to 999, so 899 values in 1000 pass qty > 100. price is 0.00 to 999.99, so half pass
// price < 500.0. code is two capitals, one in 676 of which is 'ZZ'. name is 6 to 14 lowercase
// letters and fits the 20-byte field.
std::vector<TRow> MakeRows() {
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> capital('A', 'Z');
  std::uniform_int_distribution<size_t> length(6, 14);
  std::vector<TRow> rows(kRecordCount);
  for (TRow& row : rows) {
    row.qty = static_cast<int32_t>(random() % 1000);
    row.price = static_cast<double>(random() % 100'000) / 100;
    row.code = {static_cast<char>(capital(random)), static_cast<char>(capital(random))};
    row.name.resize(length(random));
    for (char& c : row.name)
      c = static_cast<char>(letter(random));
  }
  return rows;
}

// Fields are written by position, so `fields` must be in the order Fields() gives.
void SetRow(const std::vector<TFieldDefinition>& fields, const TRow& row, uint8_t* record) {
  SetIntegerField(fields[0], record, row.qty);
  SetFloatField(fields[1], record, row.price);
  SetStringField(fields[2], record, row.code, kLocale);
  SetStringField(fields[3], record, row.name, kLocale);
}

// The column callback over records of `fields`, wherever they are held.
class TRecordColumns : public TEvaluationHost {
 public:
  explicit TRecordColumns(std::vector<TFieldDefinition> fields) : fields_(std::move(fields)) {}

  // The column is compared with each field by SameName, and the first match is bound with its
  // number and stored type, size and scale. The result is false when no field has the name.
  bool Bind(TExpToken& column) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (!SameName(fields_[i].name, column.column_name)) continue;
      BindColumn(column, {static_cast<uint16_t>(i + 1), fields_[i].data_type, fields_[i].sub_type,
                          fields_[i].stored_size, fields_[i].stored_scale});
      return true;
    }
    return false;
  }

  // The field is looked up by field_no - 1, the reverse of Bind's i + 1.
  void LoadColumn(const void* record, TExpToken& column) override {
    const TFieldDefinition& field = fields_[column.field_no - 1u];
    const auto* bytes = static_cast<const uint8_t*>(record);
    const std::span<const uint8_t> value = FieldBytes(field, bytes);
    column.is_null = IsFieldNull(field, bytes);
    // One byte more than the stored width leaves room for the string terminator.
    column.Reserve(static_cast<uint32_t>(value.size()) + 1);
    // A string is cut at its first zero byte within the stored width and given one terminating
    // zero that size counts. For example, "abcdef" in the 20-byte name field copies 6 bytes and
    // sets size 7. Other types copy the stored bytes as they are.
    if (field.data_type == kTypeString) {
      const size_t length = strnlen(reinterpret_cast<const char*>(value.data()), value.size());
      std::memcpy(column.Data(), value.data(), length);
      column.Data()[length] = 0;
      column.size = static_cast<uint32_t>(length + 1);
    } else {
      std::memcpy(column.Data(), value.data(), value.size());
      column.size = static_cast<uint32_t>(value.size());
    }
  }

 private:
  std::vector<TFieldDefinition> fields_;
};

// The records in the data file's format, one after the other.
class TMemoryRecords {
 public:
  // The fields are laid out once to learn the record size, and each row is then written into its
  // slot of one contiguous buffer. resize zero-fills it, so bytes the setters do not write stay
  // zero.
  explicit TMemoryRecords(const std::vector<TRow>& rows) {
    std::vector<TFieldDefinition> fields = Fields();
    record_size_ = RecordLayout(fields);
    records_.resize(size_t{record_size_} * rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      SetRow(fields, rows[i], Record(i));
  }

  // There is no bounds check: `index` must be below the number of rows given to the constructor.
  uint8_t* Record(size_t index) { return records_.data() + index * record_size_; }
  // RecordLayout is run again on a fresh copy of Fields(), so the returned definitions carry the
  // layout the records were written with.
  std::vector<TFieldDefinition> LaidOutFields() const {
    std::vector<TFieldDefinition> fields = Fields();
    RecordLayout(fields);
    return fields;
  }

 private:
  uint32_t record_size_ = 0;
  std::vector<uint8_t> records_;
};

// The rows are built on the first call and shared by all three runs, so every side sees the same
// million rows. Each run calls this before its timing loop.
const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = MakeRows();
  return rows;
}

// The message is printed and the process aborts, so a failed SQLite call cannot leave a wrong
// count.
void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The condition, checked against `columns` and prepared.
std::unique_ptr<TExpToken> PreparedCondition(TRecordColumns& columns) {
  // The condition is parsed, verified with `columns` as the name binding, and then prepared
  // against the same `columns` that Evaluate later receives.
  TExpressionParser parser;
  parser.SetErrorContext({TESSIL_SQLPARSE, "SQL statement", {}, {}});
  auto tree = parser.ParseText(kCondition, {TParseOption::poExtended});
  TExpressionVerifier verifier;
  verifier.SetErrorContext({TESSIL_SQLPARSE, "SQL statement", {}, {}});
  verifier.SetBinding([&columns](TExpToken& column) { return columns.Bind(column); });
  verifier.CheckTree(tree, nullptr, true);
  return PrepareTree(*tree, &columns, true, false, kLocale);
}

// Evaluate leaves its result in the condition tree, and IsTrue reads it from there.
uint32_t CountIfTrue(TExpToken& condition, const uint8_t* record, TRecordColumns& columns) {
  Evaluate(condition, record, &columns, kLocale);
  return IsTrue(condition) ? 1 : 0;
}

// Only the pass over the buffers is timed. Building the records and preparing the condition happen
// before the first iteration. The match count is kept as a counter so it can be compared with
// SQLite's count.
void EvaluateInMemory(benchmark::State& state) {
  TMemoryRecords records(Rows());
  TRecordColumns columns(records.LaidOutFields());
  auto prepared = PreparedCondition(columns);
  for (auto _ : state) {
    uint32_t count = 0;
    for (size_t i = 0; i < kRecordCount; ++i)
      count += CountIfTrue(*prepared, records.Record(i), columns);
    benchmark::DoNotOptimize(count);
    state.counters["matches"] = count;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecordCount);
}

// A plain table of the rows in a folder of its own, made once per run.
std::string TableFolder() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "tessil-expression-bench";
  // A table left by an earlier run is removed before the new one is created.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  TDataSession session;
  TDataDirectory& database = session.OpenDatabase("bench", folder.string());
  TTableDefinition definition;
  definition.fields = Fields();
  // Rows are written straight into the data file, and each record's slot is then inserted into the
  // primary index under the key built from that record.
  TDataTable& table = database.CreateTableObject("Rows", definition, true);
  TDataFile& data = table.DataFile();
  std::vector<uint8_t> record(data.RecordSize());
  std::vector<uint8_t> key(table.IndexFile().Definition(kPrimaryIndex).key_size);
  for (const TRow& row : Rows()) {
    // The buffer is zeroed for each row because it is reused and SetRow writes only the four
    // fields.
    std::fill(record.begin(), record.end(), 0);
    SetRow(data.Fields(), row, record.data());
    const uint32_t slot = data.InsertRecord(record.data());
    table.IndexFile().BuildKey(kPrimaryIndex, record.data(), key.data());
    table.IndexFile().InsertKey(kPrimaryIndex, key.data(), slot);
  }
  // Closing the table here lets EvaluateThroughCursor open it again by name in a new session.
  database.CloseTableObject(table);
  return folder.string();
}

void EvaluateThroughCursor(benchmark::State& state) {
  // The engine is started before the table is built and stopped only after the folder is removed.
  // None of this is inside the timing loop.
  TDataEngine::Instance().Start();
  const std::string folder = TableFolder();
  TDataSession session;
  TDataDirectory& database = session.OpenDatabase("bench", folder);
  {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(database);
    cursor->SetTableName("Rows");
    cursor->OpenCursor();
    // Columns are bound to the cursor's own field definitions, so LoadColumn reads the layout of
    // the stored records.
    TRecordColumns columns(cursor->Fields());
    auto prepared = PreparedCondition(columns);
    for (auto _ : state) {
      uint32_t count = 0;
      // Each iteration rewinds and reads in batches of kScanBatch, looping while ReadRecords
      // returns 0. The callback returns true so that reading goes on.
      cursor->MoveToBeginning();
      while (cursor->ReadRecords(true, kScanBatch, [&](const uint8_t* record) {
        count += CountIfTrue(*prepared, record, columns);
        return true;
      }) == 0) {
      }
      benchmark::DoNotOptimize(count);
      state.counters["matches"] = count;
    }
  }
  // The cursor has already been destroyed by the inner scope before the database is closed and its
  // folder deleted.
  session.CloseDatabase(&database);
  std::filesystem::remove_all(folder);
  TDataEngine::Instance().Stop();
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecordCount);
}

class TSqliteTable {
 public:
  // The table is filled in one transaction with one reused insert statement. case_sensitive_like
  // is set first so that LIKE compares as our side does.
  TSqliteTable() {
    Check(sqlite3_open(":memory:", &db_) == SQLITE_OK, "sqlite open");
    Exec("PRAGMA case_sensitive_like = ON");
    Exec("CREATE TABLE t(qty INTEGER, price REAL, code TEXT, name TEXT)");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO t VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
    Exec("BEGIN");
    for (const TRow& row : Rows()) {
      sqlite3_bind_int(insert, 1, row.qty);
      sqlite3_bind_double(insert, 2, row.price);
      // SQLITE_STATIC has SQLite use the strings in place. Rows() is static, so the strings
      // outlive each step.
      sqlite3_bind_text(insert, 3, row.code.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, row.name.c_str(), -1, SQLITE_STATIC);
      Check(sqlite3_step(insert) == SQLITE_DONE, "sqlite insert");
      sqlite3_reset(insert);
    }
    Exec("COMMIT");
    sqlite3_finalize(insert);
  }
  ~TSqliteTable() { sqlite3_close(db_); }

  void Exec(const char* sql) {
    Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db_));
  }

  // The query is prepared on every call, so each timed iteration includes the prepare as well as
  // the full scan. count(*) always yields one row.
  uint32_t Count() {
    const std::string sql = std::string("SELECT count(*) FROM t WHERE ") + kCondition;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &select, nullptr);
    Check(sqlite3_step(select) == SQLITE_ROW, "sqlite select");
    const auto count = static_cast<uint32_t>(sqlite3_column_int64(select, 0));
    sqlite3_finalize(select);
    return count;
  }

 private:
  sqlite3* db_ = nullptr;
};

void EvaluateSqlite(benchmark::State& state) {
  TSqliteTable table;
  for (auto _ : state) {
    const uint32_t count = table.Count();
    benchmark::DoNotOptimize(count);
    state.counters["matches"] = count;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecordCount);
}

// Every run does exactly this many iterations, and RunName has to repeat the same number to find a
// run's result.
constexpr int kRounds = 5;
using TRun = void (*)(benchmark::State&);
// The order matters: main compares entries 0 and 1 each against entry 2, the SQLite run.
constexpr std::pair<const char*, TRun> kRuns[] = {
    {"filter_1m/tessil", EvaluateInMemory},
    {"filter_1m/tessil_cursor", EvaluateThroughCursor},
    {"filter_1m/sqlite", EvaluateSqlite}};

// The name Google Benchmark gives a run with a fixed iteration count.
std::string RunName(const char* name) {
  // For example, "filter_1m/sqlite" becomes "filter_1m/sqlite/iterations:5".
  return std::string(name) + "/iterations:" + std::to_string(kRounds);
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  // Every run is registered with a fixed iteration count and millisecond unit before Initialize
  // reads the command line.
  for (const auto& [name, run] : tessil::kRuns) {
    benchmark::RegisterBenchmark(name, run)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(tessil::kRounds);
  }
  benchmark::Initialize(&argc, argv);
  tessil::TRatioReporter reporter;
  // The reporter keeps each run's result, and the ratio lines below look those results up by the
  // names RunName builds.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("filter of 3 comparisons and LIKE, 1M records in memory",
                      tessil::RunName(tessil::kRuns[0].first),
                      tessil::RunName(tessil::kRuns[2].first), 1);
  reporter.PrintRatio("filter of 3 comparisons and LIKE, 1M records through a cursor",
                      tessil::RunName(tessil::kRuns[1].first),
                      tessil::RunName(tessil::kRuns[2].first), 1);
  return 0;
}
