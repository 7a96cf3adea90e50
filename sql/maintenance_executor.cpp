/*
 * Dispatches table maintenance statements to the matching cursor operation and returns a row
 * count: the rows removed, optimized, or moved to or from a text file. Verify, repair and upgrade
 * return 0. With IF EXISTS, a missing table is a no-op. Import and export build their options from
 * the statement's transfer clause; without a column list they use every table field.
 */
#include "sql/maintenance_executor.h"

#include <algorithm>

namespace tessil {

uint32_t TMaintenanceExecutor::Execute() {
  const TTableStatement& table = query_.table;
  // Returns 0 before any cursor is opened.
  if (table.if_exists && !target_.Exists()) return 0;
  switch (query_.type) {
    case TStatementType::EmptyTable:
      return Empty();
    case TStatementType::OptimizeTable:
      // Not stoppable: a copy given up half-way would leave its files in
      // the database folder.
      return target_.Cursor(true)->OptimizeTable(table.index_name, table.no_backup);
    case TStatementType::VerifyTable:
      target_.Cursor(true)->VerifyTable({.verify_only = true});
      return 0;
    case TStatementType::RepairTable:
      target_.Cursor(true)->VerifyTable(
          {.verify_only = false, .force_index_rebuild = table.force_index_rebuild});
      return 0;
    case TStatementType::UpgradeTable:
      target_.Cursor(true)->UpgradeTable();
      return 0;
    // Every other statement type goes to Transfer, which treats anything but ExportTable as an
    // import.
    default:
      return Transfer();
  }
}

uint32_t TMaintenanceExecutor::Empty() {
  std::unique_ptr<TDataCursor> cursor = target_.Cursor(true);
  cursor->OpenCursor();
  // The count is read before emptying; a negative count is returned as 0.
  const int32_t count = cursor->GetTableRecordCount();
  cursor->EmptyTableData();
  return uint32_t(std::max(count, 0));
}

uint32_t TMaintenanceExecutor::Transfer() {
  const TTableStatement& table = query_.table;
  std::unique_ptr<TDataCursor> cursor = target_.Cursor(table.exclusive, true);
  cursor->OpenCursor();
  const TTextTransferOptions options = TransferOptions(*cursor);
  const int64_t count = query_.type == TStatementType::ExportTable
                            ? cursor->ExportToText(table.transfer.file_name, options)
                            : cursor->ImportFromText(table.transfer.file_name, options);
  // Keeps the count within the unsigned 32-bit result: a negative count becomes 0, and anything
  // over UINT32_MAX is capped.
  return uint32_t(std::clamp<int64_t>(count, 0, UINT32_MAX));
}

// Without COLUMNS every field takes part, in table order; an import with
// HEADERS then takes the fields its first line names.
TTextTransferOptions TMaintenanceExecutor::TransferOptions(const TDataCursor& cursor) const {
  const TTransferOptions& transfer = query_.table.transfer;
  TTextTransferOptions options;
  options.delimiter = transfer.delimiter;
  options.field_names = transfer.with_headers;
  options.decimal_separator = transfer.decimal_separator.value_or('.');
  options.date_format = transfer.date_format.value_or("");
  options.time_format = transfer.time_format.value_or("");
  options.fields = transfer.columns;
  // For an import with HEADERS and no column list, fields stay empty so that the file's first line
  // decides.
  const bool named_by_file = query_.type == TStatementType::ImportTable && transfer.with_headers;
  if (options.fields.empty() && !named_by_file) {
    for (const TFieldDefinition& field : cursor.Fields())
      options.fields.push_back(field.name);
  }
  options.progress = true;
  return options;
}

}  // namespace tessil
