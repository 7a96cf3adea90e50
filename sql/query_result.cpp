/*
 * Builds and tears down query results: a live result owns a cursor that is closed on destruction,
 * and a canned result owns a result table whose cursor Cursor hands out.
 */
#include "sql/query_result.h"

#include "sql/result_table.h"

namespace tessil {

TQueryResult::TQueryResult(std::unique_ptr<TDataCursor> cursor, std::vector<TResultColumn> columns)
    : cursor_(std::move(cursor)), columns_(std::move(columns)) {}

TQueryResult::TQueryResult(std::unique_ptr<TResultTable> table, std::vector<TResultColumn> columns)
    : table_(std::move(table)), columns_(std::move(columns)) {}

TQueryResult::TQueryResult() = default;

TQueryResult::~TQueryResult() {
  // Only a live cursor is closed here; a canned result's cursor goes with its table.
  if (cursor_ != nullptr) cursor_->CloseCursor();
}

TDataCursor& TQueryResult::Cursor() const {
  return table_ != nullptr ? table_->Cursor() : *cursor_;
}

void TQueryResult::SetOutcome(uint32_t rows_affected, double seconds,
                              std::vector<std::string> plan) {
  rows_affected_ = rows_affected;
  seconds_ = seconds;
  plan_ = std::move(plan);
}

}  // namespace tessil
