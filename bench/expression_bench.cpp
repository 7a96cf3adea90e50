// A filter condition of a few comparisons and a LIKE over one million
// records, beside SQLite evaluating the same WHERE clause over the same rows.
//
// What is measured, on each side one full pass that counts the qualifying
// records:
//   ours    the condition parsed, checked and prepared once (outside the
//           timing), then evaluated for every record; the column callback
//           copies each field value out of a record buffer in the data
//           file's record format. The buffers are held in memory: the cursor
//           that would read them from a table's pages does not exist yet, so
//           page access is not part of the figure.
//   SQLite  SELECT count(*) with the same WHERE over an in-memory table of the
//           same rows and no index on the columns: a full scan, which reads
//           every row from SQLite's in-memory pages.
// LIKE is case-sensitive on both sides (PRAGMA case_sensitive_like).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/names.h"
#include "engine/storage/record_values.h"
#include "expr/evaluation_host.h"
#include "expr/expression_evaluator.h"
#include "expr/expression_parser.h"
#include "expr/expression_verifier.h"
#include "expr/node_values.h"
#include "expr/tree_preparation.h"

namespace tessil {
namespace {

constexpr uint32_t kRecordCount = 1'000'000;
constexpr unsigned kSeed = 20240611;
constexpr uint32_t kLocale = 0;
constexpr const char* kCondition =
    "qty > 100 AND price < 500.0 AND code <> 'ZZ' AND name LIKE '%ab%'";

std::vector<TFieldDefinition> Fields() {
  std::vector<TFieldDefinition> fields(4);
  const struct {
    const char* name;
    uint8_t type;
    uint16_t size;
  } columns[] = {{"qty", kTypeInteger, 0},
                 {"price", kTypeFloat, 0},
                 {"code", kTypeString, 4},
                 {"name", kTypeString, 20}};
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i].field_number = static_cast<uint16_t>(i + 1);
    fields[i].name = columns[i].name;
    fields[i].data_type = columns[i].type;
    fields[i].declared_size = columns[i].size;
  }
  return fields;
}

struct TRow {
  int32_t qty;
  double price;
  std::string code;
  std::string name;
};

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

// The records in the data file's format, one after the other, and the column
// callback that reads them.
class TRecordSource : public TEvaluationHost {
 public:
  explicit TRecordSource(const std::vector<TRow>& rows) : fields_(Fields()) {
    record_size_ = RecordLayout(fields_);
    records_.resize(size_t{record_size_} * rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      uint8_t* record = Record(i);
      SetIntegerField(fields_[0], record, rows[i].qty);
      SetFloatField(fields_[1], record, rows[i].price);
      SetStringField(fields_[2], record, rows[i].code, kLocale);
      SetStringField(fields_[3], record, rows[i].name, kLocale);
    }
  }

  uint8_t* Record(size_t index) { return records_.data() + index * record_size_; }

  bool Bind(TExpToken& column) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (!SameName(fields_[i].name, column.column_name)) continue;
      BindColumn(column, {static_cast<uint16_t>(i + 1), fields_[i].data_type, fields_[i].sub_type,
                          fields_[i].stored_size, fields_[i].stored_scale});
      return true;
    }
    return false;
  }

  void LoadColumn(const void* record, TExpToken& column) override {
    const TFieldDefinition& field = fields_[column.field_no - 1u];
    const auto* bytes = static_cast<const uint8_t*>(record);
    const std::span<const uint8_t> value = FieldBytes(field, bytes);
    column.is_null = IsFieldNull(field, bytes);
    column.Reserve(static_cast<uint32_t>(value.size()) + 1);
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
  uint32_t record_size_ = 0;
  std::vector<uint8_t> records_;
};

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = MakeRows();
  return rows;
}

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void EvaluateOurs(benchmark::State& state) {
  TRecordSource source(Rows());
  TExpressionParser parser;
  parser.SetErrorContext({TESSIL_SQLPARSE, "SQL statement", {}, {}});
  auto tree = parser.ParseText(kCondition, {TParseOption::poExtended});
  TExpressionVerifier verifier;
  verifier.SetErrorContext({TESSIL_SQLPARSE, "SQL statement", {}, {}});
  verifier.SetBinding([&source](TExpToken& column) { return source.Bind(column); });
  verifier.CheckTree(tree, nullptr, true);
  auto prepared = PrepareTree(*tree, &source, true, false, kLocale);
  for (auto _ : state) {
    uint32_t count = 0;
    for (size_t i = 0; i < kRecordCount; ++i) {
      Evaluate(*prepared, source.Record(i), &source, kLocale);
      count += IsTrue(*prepared) ? 1 : 0;
    }
    benchmark::DoNotOptimize(count);
    state.counters["matches"] = count;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecordCount);
}

class TSqliteTable {
 public:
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

constexpr int kRounds = 5;
using TRun = void (*)(benchmark::State&);
constexpr std::pair<const char*, TRun> kRuns[] = {{"filter_1m/tessil", EvaluateOurs},
                                                  {"filter_1m/sqlite", EvaluateSqlite}};

// The name Google Benchmark gives a run with a fixed iteration count.
std::string RunName(const char* name) {
  return std::string(name) + "/iterations:" + std::to_string(kRounds);
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  for (const auto& [name, run] : tessil::kRuns) {
    benchmark::RegisterBenchmark(name, run)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(tessil::kRounds);
  }
  benchmark::Initialize(&argc, argv);
  tessil::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.PrintRatio("filter of 3 comparisons and LIKE, 1M records",
                      tessil::RunName(tessil::kRuns[0].first),
                      tessil::RunName(tessil::kRuns[1].first), 1);
  return 0;
}
