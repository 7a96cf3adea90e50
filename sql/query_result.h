// TQueryResult: what executing a SELECT hands back: a cursor over the
// result rows, the result's columns, the rows affected, the time taken and
// the plan report. A live result's cursor is the source table's own cursor
// (with the WHERE condition installed as a filter); a canned result's cursor
// stands on a result table, which goes when the result is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursors/data_cursor.h"

namespace tessil {

class TResultTable;

// One column of a result: its name and the 1-based position of its field
// in the cursor's record.
struct TResultColumn {
  std::string name;
  uint32_t field = 0;
};

class TQueryResult {
 public:
  // A live result over `cursor`.
  TQueryResult(std::unique_ptr<TDataCursor> cursor, std::vector<TResultColumn> columns);
  // A canned result over `table`.
  TQueryResult(std::unique_ptr<TResultTable> table, std::vector<TResultColumn> columns);
  // A result without rows: what the statements that change tables give.
  TQueryResult();
  ~TQueryResult();
  TQueryResult(const TQueryResult&) = delete;
  TQueryResult& operator=(const TQueryResult&) = delete;

  // Requires HasRows().
  TDataCursor& Cursor() const;
  bool HasRows() const { return cursor_ != nullptr || table_ != nullptr; }
  bool Live() const { return cursor_ != nullptr; }
  const std::vector<TResultColumn>& Columns() const { return columns_; }
  // The result's row count when the statement ended.
  uint32_t RowsAffected() const { return rows_affected_; }
  double ExecutionSeconds() const { return seconds_; }
  // The plan report; empty unless it was asked for.
  const std::vector<std::string>& Plan() const { return plan_; }

  void SetOutcome(uint32_t rows_affected, double seconds, std::vector<std::string> plan);

 private:
  std::unique_ptr<TDataCursor> cursor_;
  std::unique_ptr<TResultTable> table_;
  std::vector<TResultColumn> columns_;
  uint32_t rows_affected_ = 0;
  double seconds_ = 0;
  std::vector<std::string> plan_;
};

}  // namespace tessil
