// TDataDirectory: one session's handle on a database — a folder of tables, or
// the in-memory database "Memory", whose files live in the memory registry
// and are shared by every session of the process.
//
// What it owns: the folder's lock-file state, the session's open tables in
// the folder (sorted by name, letter case and blanks aside), and the state of
// the folder's transaction.
//
// Transactions: idle -> StartTransaction -> active (unrestricted: every table
// of the folder, also those opened later, under all transaction bytes;
// restricted: the listed tables, each under its own byte, taken in slot
// order) -> Commit with end, or Rollback -> idle. Commit without end writes
// what changed so far and keeps the transaction and its locks. A commit puts
// all its tables on disk or none of them (TTransactionCommit), also for a
// process killed in the middle of it.
//
// Invariants:
//  1. At most one TDataTable per table name.
//  2. A table stays in the list while it has users, is in a transaction, or
//     is kept open by KeepTablesOpen.
//  3. While InTransaction(), every table of the transaction is in it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/safe_object.h"
#include "engine/locking/data_directory_locks.h"
#include "engine/tables/backup_format.h"
#include "engine/tables/data_table.h"

namespace tessil {

class TDataSession;

class TDataDirectory : public TSafeObject {
 public:
  // `folder` ends with a path delimiter (or is empty for the in-memory
  // database). Opens the folder's lock file.
  TDataDirectory(TDataSession& session, std::string database_name, std::string folder,
                 bool keep_tables_open);
  // Rolls back an active transaction and closes every table.
  ~TDataDirectory() override;
  TDataDirectory(const TDataDirectory&) = delete;
  TDataDirectory& operator=(const TDataDirectory&) = delete;

  static bool IsMemoryName(std::string_view database_name);

  // --- tables ---------------------------------------------------------------------------
  // Opens `name` for one more user (without one, `add_user` false: the table
  // then stays only as long as something else holds it). Raises 11013 naming
  // the table when an exclusive open meets another open, and what opening
  // the files raises.
  TDataTable& OpenTableByName(const std::string& name, const TTableOpenOptions& options,
                              const std::string& opened_as = {}, bool add_user = true);
  // Closes one user of `table` (every user with `really_close`); frees it
  // when nothing holds it any more. Raises 11010 for a table not in the list.
  void CloseTableObject(TDataTable& table, bool really_close = false);
  // Creates a new table, opened exclusively for its creator. Raises 11013 in
  // a read-only folder or when the table is in use, 13060 when it exists and
  // `overwrite` is off. This and the two below hold the folder's list write
  // lock, so that no other process meets the table half made, renamed or
  // deleted.
  TDataTable& CreateTableObject(const std::string& name, TTableDefinition definition,
                                bool overwrite = false, bool temporary = false);
  // Raise 11013 in a read-only folder and for a table in use (here or in
  // another process) or in a transaction; a table only kept open is closed
  // first. A rename moves all the files or none.
  void RenameTable(const std::string& old_name, const std::string& target_folder,
                   const std::string& new_name, bool to_backup = false);
  void DeleteTable(const std::string& name);
  bool TableExists(const std::string& name, bool only_open_tables = false,
                   bool temporary = false) const;
  std::vector<std::string> ListTables() const;
  // A table name not used in the folder, from the calling thread's identifier.
  std::string UniqueTemporaryTableName() const;
  // nullptr when `name` is not open in this folder object.
  TDataTable* FindOpenTable(std::string_view name) const;
  const std::vector<std::unique_ptr<TDataTable>>& Tables() const { return tables_; }

  // --- transactions ------------------------------------------------------------------
  // Starts a transaction over every table (no list) or the listed ones. Does
  // nothing on read-only media or when one is active. Raises 10229 when the
  // transaction bytes cannot be taken; a failed start leaves no table in it.
  void StartTransaction(const std::optional<std::vector<std::string>>& tables = std::nullopt);
  // Writes the transaction's changes (to the device with `force_flush`),
  // all tables or none (TTransactionCommit); with `end` the transaction
  // ends. A failure (9218 when a file cannot be written) undoes what the
  // commit wrote and re-raises with the transaction still active and every
  // change kept, for a second commit or a rollback. A transaction in which
  // an edit failed half-way (TDataTable::AbandonEdit) raises that edit's
  // error here every time, writing nothing: only Rollback ends it.
  void Commit(bool force_flush = false, bool end = true);
  // Drops the transaction's changes.
  void Rollback();
  // Commits (with device flush) an active transaction.
  void CommitActiveTransaction();
  // Closes every table without users.
  void CloseIdleTables();
  bool InTransaction() const { return in_transaction_; }
  bool Restricted() const { return restricted_; }

  // --- backup and restore (data_directory_backup.cpp) -------------------------------
  // Where backups and restores report their progress and log messages.
  void SetBackupCallbacks(TBackupCallbacks callbacks) { backup_callbacks_ = std::move(callbacks); }
  // Commits an active transaction, then writes `tables` into the backup file
  // `file_name` (replaced once the new one is complete) with compression
  // `level` (0 to 9), holding other writers of the folder off meanwhile.
  // Raises nothing: a failure is logged ("Error during backup of database
  // ...") and answered false, with no backup file left of it.
  bool BackupDatabase(const std::string& file_name, const std::string& description,
                      const std::vector<std::string>& tables, uint8_t level);
  // The header of backup file `file_name`; none for a file that cannot be
  // read or is no backup. Raises nothing.
  std::optional<TBackupHeader> GetBackupInfo(const std::string& file_name) const;
  // Commits an active transaction, then restores the tables of `tables`
  // that `file_name` holds, holding every other user of the folder off
  // meanwhile. Raises nothing: a failure (a damaged or foreign file, a
  // table in use) is logged ("Error during restore of database ...") and
  // answered false, with the folder's tables as they were.
  bool RestoreDatabase(const std::string& file_name, const std::vector<std::string>& tables);

  // --- state --------------------------------------------------------------------------
  TDataSession& Session() const { return session_; }
  const std::string& DatabaseName() const { return database_name_; }
  const std::string& Folder() const { return folder_; }
  bool InMemory() const { return in_memory_; }
  // The folder's lock file cannot be opened: no locks, tables read-only.
  bool LockingDisabled() const { return locks_->LockingDisabled(); }
  // Nothing may be written in the folder: locking is disabled or the lock
  // file can only be read.
  bool ReadOnly() const { return locks_->ReadOnly(); }
  TDataDirectoryLocks& Locks() { return *locks_; }
  bool KeepTablesOpen() const { return keep_tables_open_; }
  void SetKeepTablesOpen(bool keep) { keep_tables_open_ = keep; }
  int UseCount() const { return use_count_; }
  void AddUse() { ++use_count_; }
  // Takes one use back; true when none remains.
  bool ReleaseUse() { return --use_count_ <= 0; }
  // The database name for the in-memory database, else the folder without its
  // trailing delimiter; errors name the database by it.
  std::string DatabaseDisplayName() const;

 private:
  using TTables = std::vector<std::unique_ptr<TDataTable>>;
  TTables::iterator LowerBound(std::string_view name);
  TTables::const_iterator Find(std::string_view name) const;
  TDataTable& Insert(std::unique_ptr<TDataTable> table);
  void Remove(const TDataTable& table);
  // Refuses structural work on `name` (11013) and closes a table kept open
  // only by KeepTablesOpen.
  void PrepareStructuralChange(const std::string& name);
  // Settles a write left unfinished in table `name` before its files move or
  // go: a backup takes no journal along, and the other tables of a commit
  // find its journal by the table's name. A table thrown away (`discarding`)
  // goes even when its journal cannot be used.
  void SettleLeftWrite(const std::string& name, bool discarding);
  // Deletes the files of the idle table `name`; requires the list write lock.
  void DeleteTableFiles(const std::string& name);
  // Whether a data file of table `name`, normal or temporary, exists.
  bool TableFilesExist(std::string_view name) const;
  [[noreturn]] void RaiseInUse(std::string_view name) const;
  std::vector<TDataTable*> TransactionTablesOf(const std::vector<std::string>& names);
  void StartUnrestricted();
  void StartRestricted(const std::vector<std::string>& names);
  // The tables of the running transaction, in the order they joined it.
  std::vector<TDataTable*> TransactionTables() const;
  void EndTransaction();

  TDataSession& session_;
  std::string database_name_;
  std::string folder_;
  bool in_memory_;
  bool keep_tables_open_;
  int use_count_ = 1;
  std::unique_ptr<TDataDirectoryLocks> locks_;
  TTables tables_;
  std::vector<TDataTable*> transaction_tables_;
  bool in_transaction_ = false;
  bool restricted_ = false;
  TBackupCallbacks backup_callbacks_;
};

}  // namespace tessil
