// The transactions of a TDataDirectory: unrestricted over every table of the
// folder, or restricted to a list of tables.
#include <algorithm>

#include "engine/tables/data_directory.h"
#include "engine/tables/table_file_names.h"
#include "engine/tables/transaction_commit.h"
#include "platform/file_name.h"

namespace tessil {

void TDataDirectory::StartTransaction(const std::optional<std::vector<std::string>>& tables) {
  if (ReadOnly() || in_transaction_) return;
  // An empty list counts as no list and starts an unrestricted transaction. in_transaction_ is set
  // only after the start returns, so a start that raises leaves the directory idle and a later
  // start possible.
  if (tables.has_value() && !tables->empty()) {
    StartRestricted(*tables);
  } else {
    StartUnrestricted();
  }
  in_transaction_ = true;
}

void TDataDirectory::StartUnrestricted() {
  restricted_ = false;
  // The folder's transaction bytes are taken before any table starts, and are kept until Commit
  // with end or Rollback gives them back.
  locks_->LockDatabaseTransactions();
  try {
    for (const auto& table : tables_)
      table->StartTableTransaction(false);
  } catch (...) {
    // Each table is rolled back, last first, and the bytes are released before re-raising, so a
    // failed start leaves no table in a transaction and no byte held.
    for (auto it = tables_.rbegin(); it != tables_.rend(); ++it)
      (*it)->RollbackTableTransaction(false);
    locks_->UnlockDatabaseTransactions();
    throw;
  }
}

// Only tables already in the list can be chosen, and each is chosen once even when the list names
// it twice. A listed name is trimmed, loses its data extension and is cut to 60 characters before
// the comparison, so " Orders.dat " matches the table Orders.
std::vector<TDataTable*> TDataDirectory::TransactionTablesOf(
    const std::vector<std::string>& names) {
  std::vector<TDataTable*> chosen;
  for (const auto& table : tables_) {
    const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      const std::string key = StripDataExtension(TrimFileName(name)).substr(0, 60);
      return CompareFileNames(table->TableName(), key) == 0;
    });
    if (listed) chosen.push_back(table.get());
  }
  // Common tables are always locked in the same order: by slot, exclusive
  // tables (without a slot) first.
  std::stable_sort(chosen.begin(), chosen.end(), [](TDataTable* a, TDataTable* b) {
    // A table without a slot sorts as slot 0. The stable sort keeps the list's order among equal
    // slots, so tables with slots 5, none and 2 are started as none, 2, 5.
    const int32_t slot_a = a->LockSlot() != nullptr ? a->LockSlot()->Slot() : 0;
    const int32_t slot_b = b->LockSlot() != nullptr ? b->LockSlot()->Slot() : 0;
    return slot_a < slot_b;
  });
  return chosen;
}

void TDataDirectory::StartRestricted(const std::vector<std::string>& names) {
  restricted_ = true;
  for (const std::string& name : names) {
    // Tables that are already open are not opened again. The ones opened here have no user and
    // stay in the list because they are in the transaction.
    if (TableExists(name, true)) continue;
    // Kept in the folder, without a user, until the transaction ends.
    OpenTableByName(name, TTableOpenOptions{}, {}, /*add_user=*/false);
  }
  // The tables are chosen only after the opens above, so the tables opened there are included.
  transaction_tables_ = TransactionTablesOf(names);
  try {
    for (TDataTable* table : transaction_tables_)
      table->StartTableTransaction(true);
  } catch (...) {
    for (auto it = transaction_tables_.rbegin(); it != transaction_tables_.rend(); ++it) {
      (*it)->RollbackTableTransaction(true);
    }
    throw;
  }
}

// An unrestricted transaction covers whatever is open now, so a table opened after the start is
// also included.
std::vector<TDataTable*> TDataDirectory::TransactionTables() const {
  if (restricted_) return transaction_tables_;
  std::vector<TDataTable*> tables;
  for (const auto& table : tables_)
    tables.push_back(table.get());
  return tables;
}

void TDataDirectory::Commit(bool force_flush, bool end) {
  if (ReadOnly() || !in_transaction_) return;
  // Written from the last table to the first.
  std::vector<TDataTable*> tables = TransactionTables();
  // Tables that are not in a transaction are left out, and the rest are reversed so the table that
  // joined last is written first.
  std::erase_if(tables, [](const TDataTable* table) { return !table->InTransaction(); });
  std::reverse(tables.begin(), tables.end());
  TTransactionCommit(*this, std::move(tables), restricted_).Run(force_flush, end);
  // Without end, the transaction bytes and the table state stay as they are for the next commit.
  if (!end) return;
  if (!restricted_) locks_->UnlockDatabaseTransactions();
  EndTransaction();
}

void TDataDirectory::Rollback() {
  if (ReadOnly() || !in_transaction_) return;
  const std::vector<TDataTable*> tables = TransactionTables();
  for (auto it = tables.rbegin(); it != tables.rend(); ++it)
    (*it)->RollbackTableTransaction(restricted_);
  if (!restricted_) locks_->UnlockDatabaseTransactions();
  EndTransaction();
}

// Closing idle tables frees those that StartRestricted opened without a user once the transaction
// no longer keeps them.
void TDataDirectory::EndTransaction() {
  in_transaction_ = false;
  transaction_tables_.clear();
  CloseIdleTables();
}

void TDataDirectory::CommitActiveTransaction() {
  if (in_transaction_) Commit(true, true);
}

// The idle tables are collected first, because CloseTableObject takes tables out of tables_ and
// would upset the loop.
void TDataDirectory::CloseIdleTables() {
  std::vector<TDataTable*> idle;
  for (const auto& table : tables_) {
    if (table->OpenCount() == 0) idle.push_back(table.get());
  }
  for (TDataTable* table : idle)
    CloseTableObject(*table, true);
}

}  // namespace tessil
