/*
 * Runs UPDATE and DELETE. A TChangeTransaction is opened first. The select executor then supplies
 * the candidate rows, and for UPDATE a TChangeValues is built on the target's cursor. ChangeRows
 * then modifies or deletes each row through that cursor, counting each one in the transaction.
 */
#include "sql/change_executor.h"

#include <memory>

#include "engine/cursors/data_cursor.h"
#include "sql/change_transaction.h"
#include "sql/change_values.h"
#include "sql/data_query.h"
#include "sql/plan_report.h"

namespace tessil {

TChangeExecutor::TChangeExecutor(TDataQuery& query, TDataDirectory& directory,
                                 TParseErrorContext context)
    : query_(query),
      directory_(directory),
      context_(context),
      select_(query, directory, std::move(context)) {}

uint32_t TChangeExecutor::Execute(const TExecuteOptions& options) {
  // Started before the target is read (see TChangeTransaction).
  TChangeTransaction transaction(directory_, BareTableName(query_.sources.front().table_name),
                                 query_.commit);
  // This comes after the transaction is made, so the rows are read inside it.
  TChangeRows rows = select_.PrepareChangeRows(options);
  // What no index answers is checked on every candidate row.
  if (options.plan != nullptr && !rows.unoptimized.empty()) {
    options.plan->AddScanExpressions(rows.unoptimized);
  }
  std::unique_ptr<TChangeValues> values;
  if (query_.type == TStatementType::Update) {
    values = std::make_unique<TChangeValues>(query_, select_.Sources().front()->Cursor(), context_,
                                             select_.Verifier(), &select_.Host(), false);
  }
  ChangeRows(*rows.producer, values.get(), transaction);
  // Finish is skipped, so the destructor rolls back the statement's own transaction; the count is
  // of the rows that survive.
  if (rows.producer->Stopped()) return transaction.RowsKept();
  transaction.Finish();
  return transaction.Rows();
}

// `values` is null for a DELETE.
void TChangeExecutor::ChangeRows(TRowProducer& rows, TChangeValues* values,
                                 TChangeTransaction& transaction) {
  TSelectSource& target = *select_.Sources().front();
  TDataCursor& cursor = target.Cursor();
  // One buffer is reused for every row of an UPDATE.
  std::vector<uint8_t> record(cursor.RecordSize());
  while (rows.Next()) {
    if (values == nullptr) {
      cursor.DeleteRecord(target.Record(), false);
    } else {
      // Only the copy is changed: assigned values are evaluated while the target's record still
      // holds the row as it was read, and unassigned fields keep their bytes.
      std::copy_n(target.Record(), record.size(), record.begin());
      values->StoreValues(record.data());
      cursor.ModifyRecord(record.data(), {.resync = false});
    }
    // Skipping the remaining joined rows is what keeps each target row to a single change.
    rows.SkipToNextDriverRow();
    // This is counted after the change, so an interval commit includes this row.
    transaction.RowChanged();
  }
}

}  // namespace tessil
