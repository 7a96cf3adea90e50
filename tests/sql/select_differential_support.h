// The two sides of the SELECT differential test: the same generated tables
// in TESSIL and in an in-memory SQLite database, and their results as text
// rows formatted alike (integers as digits, reals with four decimals, NULL
// as "NULL", fields joined by "|").
//
// Tables (every column but the keys holds NULLs, duplicates are common):
//   t1(id, a, b, s, f): 3,000 rows; indexes on id (primary), a and s
//   t2(id, a, k, s):    1,000 rows; indexes on id and k; k is never NULL
//   t3(id, k, v):         300 rows; indexes on id and k; k is never NULL
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/sql/select_test_support.h"

namespace tessil::test {

struct TGeneratedTable {
  std::string name;
  std::vector<std::pair<std::string, uint8_t>> columns;  // name, field type
  std::vector<size_t> indexed;                           // 0-based columns with an index
  std::vector<TCells> rows;
};

inline std::optional<std::string> Maybe(std::mt19937& random, std::string value) {
  if (random() % 10 == 0) return std::nullopt;
  return value;
}

inline std::string Word(std::mt19937& random) {
  static const char* const kWords[] = {"ab", "abc", "b",   "bcd", "cab",
                                       "d",  "dd",  "eab", "f1",  "f2"};
  return kWords[random() % 10];
}

inline std::vector<TGeneratedTable> GeneratedTables() {
  std::mt19937 random(20261218);
  const auto number = [&](int range) { return std::to_string(int(random() % range)); };
  TGeneratedTable t1{"t1",
                     {{"id", kTypeInteger},
                      {"a", kTypeInteger},
                      {"b", kTypeInteger},
                      {"s", kTypeString},
                      {"f", kTypeFloat}},
                     {0, 1, 3},
                     {}};
  for (int id = 1; id <= 3000; ++id) {
    const std::string quarter = std::to_string(double(random() % 400) / 4);
    t1.rows.push_back({std::to_string(id), Maybe(random, number(50)), Maybe(random, number(20)),
                       Maybe(random, Word(random)), Maybe(random, quarter)});
  }
  TGeneratedTable t2{
      "t2",
      {{"id", kTypeInteger}, {"a", kTypeInteger}, {"k", kTypeInteger}, {"s", kTypeString}},
      {0, 2},
      {}};
  for (int id = 1; id <= 1000; ++id) {
    t2.rows.push_back(
        {std::to_string(id), Maybe(random, number(30)), number(60), Maybe(random, Word(random))});
  }
  TGeneratedTable t3{
      "t3", {{"id", kTypeInteger}, {"k", kTypeInteger}, {"v", kTypeInteger}}, {0, 1}, {}};
  for (int id = 1; id <= 300; ++id) {
    t3.rows.push_back({std::to_string(id), number(30), Maybe(random, number(1000))});
  }
  return {t1, t2, t3};
}

// The statements that make `table` on either side: CREATE TABLE with the
// primary key on id, and a CREATE INDEX for each other indexed column.
inline std::vector<std::string> CreateStatements(const TGeneratedTable& table) {
  std::string create = "CREATE TABLE " + table.name + " (";
  for (const auto& [name, type] : table.columns) {
    create += name + (type == kTypeString  ? " VARCHAR(10), "
                      : type == kTypeFloat ? " FLOAT, "
                                           : " INTEGER, ");
  }
  std::vector<std::string> statements{create + "PRIMARY KEY (" + table.columns[0].first + "))"};
  for (const size_t column : table.indexed) {
    if (column == 0) continue;
    const std::string& name = table.columns[column].first;
    statements.push_back("CREATE INDEX By" + name + " ON " + table.name + " (" + name + ")");
  }
  return statements;
}

inline std::string FormatReal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

// A cell of a TESSIL result as SQLite's rows are written.
inline std::string TypedCell(const TFieldDefinition& field, const uint8_t* record) {
  if (field.data_type == kTypeString) return GetStringField(field, record).value_or("");
  if (field.data_type == kTypeFloat) return FormatReal(GetFloatField(field, record).value_or(0));
  return std::to_string(GetIntegerField(field, record).value_or(0));
}

class TSqliteSide {
 public:
  explicit TSqliteSide(const std::vector<TGeneratedTable>& tables) {
    sqlite3_open(":memory:", &db_);
    // LIKE compares case-sensitively in this dialect.
    Exec("PRAGMA case_sensitive_like = ON");
    for (const TGeneratedTable& table : tables)
      Load(table);
  }
  ~TSqliteSide() { sqlite3_close(db_); }
  TSqliteSide(const TSqliteSide&) = delete;
  TSqliteSide& operator=(const TSqliteSide&) = delete;

  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "SQLite rejects " << sql << ": " << sqlite3_errmsg(db_);
      return rows;
    }
    while (sqlite3_step(select) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(select); ++i) {
        if (i > 0) row += "|";
        switch (sqlite3_column_type(select, i)) {
          case SQLITE_NULL:
            row += "NULL";
            break;
          case SQLITE_INTEGER:
            row += std::to_string(sqlite3_column_int64(select, i));
            break;
          case SQLITE_FLOAT:
            row += FormatReal(sqlite3_column_double(select, i));
            break;
          default:
            row += reinterpret_cast<const char*>(sqlite3_column_text(select, i));
        }
      }
      rows.push_back(row);
    }
    sqlite3_finalize(select);
    return rows;
  }

 private:
  void Exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

  void Load(const TGeneratedTable& table) {
    std::string marks;
    for (size_t i = 0; i < table.columns.size(); ++i)
      marks += i > 0 ? ", ?" : "?";
    for (const std::string& statement : CreateStatements(table))
      Exec(statement);
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, ("INSERT INTO " + table.name + " VALUES(" + marks + ")").c_str(), -1,
                       &insert, nullptr);
    for (const TCells& row : table.rows) {
      for (size_t i = 0; i < row.size(); ++i)
        BindCell(insert, int(i + 1), table.columns[i].second, row[i]);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }

  static void BindCell(sqlite3_stmt* insert, int place, uint8_t type,
                       const std::optional<std::string>& cell) {
    if (!cell.has_value()) {
      sqlite3_bind_null(insert, place);
    } else if (type == kTypeString) {
      sqlite3_bind_text(insert, place, cell->c_str(), -1, SQLITE_TRANSIENT);
    } else if (type == kTypeFloat) {
      sqlite3_bind_double(insert, place, std::stod(*cell));
    } else {
      sqlite3_bind_int64(insert, place, std::stoll(*cell));
    }
  }

  sqlite3* db_ = nullptr;
};

}  // namespace tessil::test
