/*
 * Wraps one source table of a running SELECT. The constructor names the table and its options;
 * Open opens the cursor and sizes the record buffer. NextRow then reads forward, skipping deleted
 * slots and rows that fail the row condition. Open must come before NextRow, since the buffer is
 * empty until then.
 */
#include "sql/select_source.h"

#include "engine/core/coding.h"
#include "engine/storage/record_prefix.h"
#include "expr/expression_evaluator.h"

namespace tessil {

TSelectSource::TSelectSource(TSourceTable& parsed, TDataDirectory& directory)
    : parsed_(parsed), cursor_(TDataCursor::Create(directory)) {
  cursor_->SetTableName(parsed.table_name);
  cursor_->SetOptions({.exclusive = parsed.exclusive});
}

TSelectSource::~TSelectSource() {
  // cursor_ is null after TakeCursor, and then nothing is closed here.
  if (cursor_ != nullptr) cursor_->CloseCursor();
}

void TSelectSource::Open() {
  cursor_->OpenCursor();
  record_.assign(cursor_->RecordSize(), 0);
}

void TSelectSource::Rewind() {
  cursor_->MoveToBeginning();
  null_row_ = false;
}

bool TSelectSource::NextRow(TEvaluationHost& host) {
  // Reading real rows leaves the outer-join NULL row state, even when no row is found.
  null_row_ = false;
  while (cursor_->GetNextRecord(record_.data()) == 0) {
    // Physical order without a filter shows the deleted slots too.
    if (record_[kRecordStatusOffset] == kRecordDeleted) continue;
    if (PassesRowCondition(host)) return true;
  }
  return false;
}

bool TSelectSource::PassesRowCondition(TEvaluationHost& host) {
  return row_condition_ == nullptr || ConditionHolds(*row_condition_, host, cursor_->LocaleID());
}

bool ConditionHolds(TExpToken& condition, TEvaluationHost& host, uint32_t locale) {
  Evaluate(condition, nullptr, &host, locale);
  // A NULL result counts as false; any non-zero integer counts as true.
  return !condition.is_null && condition.IntegerValue() != 0;
}

}  // namespace tessil
