// TSelectSource: one source table of a SELECT while the statement runs: the
// cursor opened on the table, the record buffer that holds its current row,
// the row condition checked on each row as the table is read, and whether
// the current row is the NULL row an outer join gives when nothing matches.
//
// States: made (closed) -> Open -> rows read by Rewind and NextRow -> the
// cursor closes with the object, unless a live result took it (TakeCursor).
//
// Invariants:
//   1. Record() holds the row the cursor stands on after NextRow answered
//      true; while NullRow() is set every column of the table reads as NULL.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cursors/data_cursor.h"
#include "expr/exp_token.h"
#include "sql/query_parts.h"

namespace tessil {

class TDataDirectory;
class TEvaluationHost;

class TSelectSource {
 public:
  TSelectSource(TSourceTable& parsed, TDataDirectory& directory);
  ~TSelectSource();
  TSelectSource(const TSelectSource&) = delete;
  TSelectSource& operator=(const TSelectSource&) = delete;

  // Opens the table, shared unless EXCLUSIVE was written; raises what
  // opening the table raises (missing table, locks, passwords).
  void Open();

  TSourceTable& Parsed() const { return parsed_; }
  TDataCursor& Cursor() const { return *cursor_; }
  uint8_t* Record() { return record_.data(); }
  const uint8_t* Record() const { return record_.data(); }
  bool NullRow() const { return null_row_; }
  void SetNullRow(bool null_row) { null_row_ = null_row; }

  // A condition checked on each row as it is read (checked and prepared,
  // columns bound to the sources); none by default.
  void SetRowCondition(std::unique_ptr<TExpToken> condition) {
    row_condition_ = std::move(condition);
  }
  const TExpToken* RowCondition() const { return row_condition_.get(); }

  // Before the first row of the cursor's current order.
  void Rewind();
  // The next row that passes the row condition into Record(); false at the
  // end. `host` supplies the other sources' columns the condition reads.
  bool NextRow(TEvaluationHost& host);
  // Whether the current row passes the row condition.
  bool PassesRowCondition(TEvaluationHost& host);

  // Hands the open cursor to a live result; the source no longer closes it.
  std::unique_ptr<TDataCursor> TakeCursor() { return std::move(cursor_); }

 private:
  TSourceTable& parsed_;
  std::unique_ptr<TDataCursor> cursor_;
  std::vector<uint8_t> record_;
  std::unique_ptr<TExpToken> row_condition_;
  bool null_row_ = false;
};

using TSelectSources = std::vector<std::unique_ptr<TSelectSource>>;

// Whether `condition`, evaluated with `host`, is true (NULL is not).
bool ConditionHolds(TExpToken& condition, TEvaluationHost& host, uint32_t locale);

}  // namespace tessil
