/*
 * Commits a folder's tables as one unit. Run checks every table, locks, writes, finishes the
 * journal group and unlocks, and undoes every table's writes when writing fails. locked_ and
 * database_locked_ record exactly what LockTables took, so UnlockTables, whether after a partial
 * lock or called a second time, never releases anything twice. written_ and group_ are filled by
 * WriteTables and read by FinishTables and Coordinator.
 */
#include "engine/tables/transaction_commit.h"

#include <algorithm>
#include <exception>

#include "engine/core/engine_error.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/data_table.h"

namespace tessil {

TTransactionCommit::TTransactionCommit(TDataDirectory& folder, std::vector<TDataTable*> tables,
                                       bool restricted)
    : folder_(folder), tables_(std::move(tables)), restricted_(restricted) {}

void TTransactionCommit::Run(bool force_flush, bool end) {
  // Checked before any lock is taken, so such an error leaves nothing to release.
  for (const TDataTable* table : tables_)
    table->RequireCommittable();
  LockTables();
  for (TDataTable* table : tables_)
    table->BeginCommit();
  try {
    WriteTables(force_flush);
  } catch (...) {
    // Every table is undone, matching the BeginCommit each one received; an unlock error is
    // dropped so that the writing error propagates.
    for (TDataTable* table : tables_)
      table->UndoCommit();
    try {
      UnlockTables();
    } catch (const ETESSILEngineError&) {
      // The error that stopped the commit says more.
    }
    throw;
  }
  FinishTables(force_flush);
  // An unlock failure after the commit point is held until every table has ended its commit, and
  // only then rethrown.
  std::exception_ptr unlock_error;
  try {
    UnlockTables();
  } catch (const ETESSILEngineError&) {
    unlock_error = std::current_exception();
  }
  for (TDataTable* table : tables_)
    table->EndCommit(end, restricted_);
  if (unlock_error) std::rethrow_exception(unlock_error);
}

void TTransactionCommit::LockTables() {
  if (!restricted_) {
    folder_.Locks().WriteLockDatabase();
    database_locked_ = true;
    return;
  }
  // In slot order, as the transaction bytes were taken.
  std::vector<TDataTable*> order = tables_;
  // stable_sort keeps the given order among equal slots; a table without a lock slot sorts as 0
  // and is skipped below.
  std::stable_sort(order.begin(), order.end(), [](TDataTable* a, TDataTable* b) {
    const int32_t slot_a = a->LockSlot() != nullptr ? a->LockSlot()->Slot() : 0;
    const int32_t slot_b = b->LockSlot() != nullptr ? b->LockSlot()->Slot() : 0;
    return slot_a < slot_b;
  });
  try {
    for (TDataTable* table : order) {
      // Only locks that WriteLock reports as taken are recorded for release.
      if (table->LockSlot() != nullptr && table->LockSlot()->WriteLock(false)) {
        locked_.push_back(table);
      }
    }
  } catch (...) {
    UnlockTables();
    throw;
  }
}

void TTransactionCommit::UnlockTables() {
  if (std::exchange(database_locked_, false)) folder_.Locks().UnwriteLockDatabase();
  while (!locked_.empty()) {
    TDataTable* table = locked_.back();
    locked_.pop_back();
    table->LockSlot()->WriteUnlock(false);
  }
}

void TTransactionCommit::WriteTables(bool force_flush) {
  for (TDataTable* table : tables_) {
    if (table->HasPendingWrites()) written_.push_back(table);
  }
  for (TDataTable* table : written_) {
    if (table->KeepsJournal()) group_.tables.push_back(table->TableName());
  }
  // A lone journaled table gets no nonce.
  if (group_.tables.size() > 1) group_.nonce = NewJournalNonce();
  for (TDataTable* table : written_) {
    table->WriteCommit(table->KeepsJournal() && group_.Active() ? group_ : TJournalGroup{},
                       force_flush);
  }
  if (group_.Active()) Coordinator().MarkCommitted(force_flush);
}

void TTransactionCommit::FinishTables(bool force_flush) {
  if (!group_.Active()) return;
  TDataTable& coordinator = Coordinator();
  for (TDataTable* table : written_) {
    if (table != &coordinator && table->KeepsJournal()) table->FinishCommit(force_flush);
  }
  // Last: the other tables' journals refer to its journal until now.
  coordinator.FinishCommit(force_flush);
}

TDataTable& TTransactionCommit::Coordinator() const {
  // Dereferences the first journaled table of written_ without a check; both callers call it only
  // when group_ is active.
  return **std::find_if(written_.begin(), written_.end(),
                        [](TDataTable* table) { return table->KeepsJournal(); });
}

}  // namespace tessil
