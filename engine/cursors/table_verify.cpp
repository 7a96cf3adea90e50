/*
 * Verifies or repairs a closed table. First it checks the three file headers on the closed files,
 * letting an open and close settle a journal a crashed writer left, and only then opens the table
 * exclusively for the record, free-chain, BLOB, key-count and counter checks. In a repair, damage
 * found by the checks leads to a rebuild of the indexes, and all changes go out in one final
 * write. Any exception during the open-table checks abandons the pending writes before it
 * propagates.
 */
#include "engine/cursors/table_verify.h"

#include "engine/core/data_engine.h"
#include "engine/cursors/exclusive_open.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_verify_headers.h"
#include "engine/tables/data_directory.h"

namespace tessil {

TTableVerify::TTableVerify(TLocalCursor& cursor, const TVerifyOptions& options)
    : cursor_(cursor), options_(options), log_(cursor.Callbacks(), !options.verify_only) {}

// In a repair a failed open rethrows; a verify logs it as a fault and returns false.
bool TTableVerify::Run() {
  const std::string& name = cursor_.DisplayName();
  log_.Milestone(name, "started");
  log_.Step("headers", 0);
  if (CheckHeaders()) {
    std::optional<TExclusiveOpen> open;
    try {
      open.emplace(cursor_, true);
    } catch (const ETESSILEngineError& error) {
      if (log_.Repair()) throw;
      CannotOpen(error.Message());
    }
    if (open) {
      table_ = &cursor_.Table();
      CheckOpenTable();
      table_ = nullptr;
    }
  }
  log_.Milestone(name, "completed");
  return log_.Sound();
}

void TTableVerify::SettleLeftWrites() {
  TDataDirectory& folder = cursor_.Directory();
  // Errors are swallowed because the header checks that follow report the same damage.
  try {
    TDataTable& table =
        folder.OpenTableByName(cursor_.TableName(), {.exclusive = true}, cursor_.DisplayName());
    folder.CloseTableObject(table);
  } catch (const ETESSILEngineError&) {
    // Damage the header checks will find.
  }
}

bool TTableVerify::CheckHeaders() {
  TTableHeaderCheck headers(cursor_.Directory(), cursor_.TableName(), cursor_.DisplayName(), log_);
  // Opening a table without its index file would make a new one, which a
  // verify must not do.
  if (headers.CheckIndexPresence() || log_.Repair()) SettleLeftWrites();
  headers.Run();
  indexes_good_ = headers.IndexGood();
  // A repair goes on to open the table whatever the headers show; a verify stops when the index
  // file is missing or a header cannot be mended.
  if (log_.Repair() || (!headers.IndexMissing() && !headers.Unmendable())) return true;
  CannotOpen("the table's files are damaged");
  return false;
}

void TTableVerify::CannotOpen(const std::string& cause) {
  log_.MarkFaulty();
  log_.Line("Table " + cursor_.DisplayName() + " cannot be opened for verification (" + cause +
            "), verification ended");
}

void TTableVerify::CheckOpenTable() {
  if (TBlobFile* blob_file = table_->BlobFile())
    blobs_ = std::make_unique<TBlobChainCheck>(*blob_file, log_, options_.adopt_blob_owners);
  ReadTextParameters();
  log_.Step("headers", 100);
  try {
    CheckRecords();
    CheckFreeChain();
    if (blobs_) blobs_->CheckFreeChain();
    if (indexes_good_ && !options_.force_index_rebuild) CheckKeyCounts();
    // Evaluated after the key-count check, so it sees indexes_good_ as that check leaves it; a
    // forced rebuild skips the count comparison entirely.
    if (options_.force_index_rebuild || !indexes_good_) RebuildIndexes();
    CheckCounters();
    if (log_.Repair()) {
      table_->WriteChanges({.force_data_header = true,
                            .force_device_flush = true,
                            .force_blob_header = true,
                            .force_index_header = true});
    }
  } catch (...) {
    // Closing the table would write what the repair left half done.
    table_->AbandonWrite();
    throw;
  }
}

void TTableVerify::ReadTextParameters() {
  TIndexFile& index = table_->IndexFile();
  try {
    parameters_ = index.ReadTextIndexParameters();
    return;
  } catch (const ETESSILEngineError&) {
    // Damage found, in a verify too: the parameters decide the words.
    log_.Fault("Invalid or corrupt text indexing parameters in index");
  }
  // Falls back to default parameters for the data file's locale. A repair then rebuilds the
  // indexes, because words indexed under the damaged parameters may differ.
  parameters_.emplace(table_->DataFile().LocaleID());
  if (log_.Repair()) indexes_good_ = false;
}

}  // namespace tessil
