#include "engine/cursors/table_import_batch.h"

#include <exception>
#include <string>
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/cursors/data_cursor.h"
#include "engine/tables/data_directory.h"

namespace tessil {

TImportBatch::TImportBatch(TDataCursor& cursor)
    : cursor_(cursor), folder_(cursor.Directory()), table_name_(cursor.TableName()) {
  const TCursorOptions& options = cursor.Options();
  if (folder_.InTransaction() || folder_.ReadOnly() || options.temporary || options.result_table) {
    return;
  }
  Start();
}

void TImportBatch::Start() {
  folder_.StartTransaction(std::vector<std::string>{table_name_});
  batching_ = folder_.InTransaction();
  if (!batching_ || cursor_.Options().exclusive) return;
  // With the table lock, no insert of the batch locks its record.
  try {
    cursor_.LockTable();
    table_locked_ = true;
  } catch (const ETESSILEngineError&) {
    // Another user holds record locks: the inserts lock their own.
  }
}

void TImportBatch::UnlockTable() noexcept {
  if (!table_locked_) return;
  table_locked_ = false;
  try {
    cursor_.UnlockTable();  // kept until the commit ends the transaction
  } catch (const std::exception&) {
    // The commit or rollback gives it back.
  }
}

TImportBatch::~TImportBatch() {
  Abandon();
}

void TImportBatch::Inserted() {
  if (!batching_ || ++pending_ < kBatchRecords) return;
  // Each batch ends its transaction, so that other writers get in between.
  Finish();
  pending_ = 0;
  Start();
}

void TImportBatch::Finish() {
  if (!batching_) return;
  batching_ = false;
  UnlockTable();
  try {
    folder_.Commit();
  } catch (...) {
    folder_.Rollback();
    throw;
  }
}

void TImportBatch::Abandon() noexcept {
  if (!batching_) return;
  batching_ = false;
  UnlockTable();
  try {
    folder_.Commit();
  } catch (const std::exception&) {
    try {
      folder_.Rollback();
    } catch (const std::exception&) {
      // The folder drops the transaction when it is freed.
    }
  }
}

}  // namespace tessil
