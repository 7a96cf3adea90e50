// TDataTable: one table opened within one database folder object of one
// session. Every cursor of that session on the table shares it: it owns the
// table's three files with their caches, the password that unlocked it, its
// lock-file slot and its record, table and semaphore locks.
//
// States: closed -> OpenTable / CreateTableFiles -> open (with a count of
// users) -> CloseTable -> closed, any number of times. While open it may be
// inside a transaction (Start/Commit/RollbackTableTransaction).
//
// Lock protocol: reads happen inside BeginRead/EndRead, changes inside
// BeginWrite/EndWrite; each bracket takes the slot's read or write lock when
// this process does not hold one yet and then checks whether another user
// changed the table (the data file's change counter), discarding the caches
// of all three files when it did. A table that may only be read takes read
// locks all the same; a table opened exclusively, or in a folder whose lock
// file cannot be opened, has no slot and needs no brackets.
//
// Writes reach the files under a rollback journal (TTableJournal): the
// original bytes go to the journal before they are overwritten, and the
// data header, written last, ends the write. A write bracket that ends with
// a journaled write unfinished undoes it; a journal that another writer cut
// short is settled (TTableRecovery) as soon as the data header shows its
// marker, before anything else of the table is read.
//
// Invariants:
//  1. The files are open exactly while IsOpen(); the BLOB file only for a
//     table with BLOB fields.
//  2. Inside a transaction nothing is written to disk: changes stay in the
//     caches (WriteChanges only advances the header counters).
//  3. Every lock taken is released on every path (brackets pair up; closing
//     releases whatever is still held).
//  4. No write of a shared table is left half-done on disk once its write
//     lock is released, but for a process that dies: its journal remains.
//  5. Nothing of an edit that failed half-way reaches the disk: outside a
//     transaction the caches are dropped (AbandonEdit); inside one the
//     transaction cannot commit until it is rolled back.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/buffers/table_file_owner.h"
#include "engine/core/data_password.h"
#include "engine/index/index_file.h"
#include "engine/journal/table_journal.h"
#include "engine/locking/data_file_locks.h"
#include "engine/locking/data_table_locks.h"
#include "engine/locking/table_lock_owner.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/table_definition.h"

namespace tessil {

class TDataDirectory;

struct TTableOpenOptions {
  bool exclusive = false;
  bool read_only = false;
  bool temporary = false;
};

// What WriteChanges forces besides writing what changed.
struct TWriteChangesOptions {
  bool trim = false;
  bool force_data_header = false;
  bool force_device_flush = false;
  bool force_blob_header = false;
  bool force_index_header = false;
};

// Told when a transaction of a table is rolled back: the BLOB change
// numbers after `last_kept` up to `last_undone` (counting on from 1 after
// the largest) named values of the transaction, and will be given out again.
class TRollbackWatcher {
 public:
  virtual void BlobChangesRolledBack(uint32_t last_kept, uint32_t last_undone) = 0;

 protected:
  ~TRollbackWatcher() = default;
};

class TDataTable : public TTableFileOwner, public TTableLockOwner {
 public:
  TDataTable(TDataDirectory& folder, std::string table_name, std::string opened_as,
             const TTableOpenOptions& options);
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // --- opening and closing -----------------------------------------------------------
  // Adds a user (unless `without_user`) and opens the
  // files when closed: the data file (version, signature, password), the
  // index file (recreated with the RecordID primary index and rebuilt from
  // the records when missing or unreadable), the BLOB file, the lock slot.
  // On failure the table is closed again and the error re-raised.
  void OpenTable(bool without_user = false);
  // Removes a user; closes the files when none remains (or `really_close`),
  // unless a transaction or the folder's keep-tables-open holds the table.
  // A temporary table closed with `discard_temporary` drops its changes.
  void CloseTable(bool really_close = false, bool discard_temporary = false);
  // Creates the three files of a new table (opened exclusively, one user).
  // Removes whatever it created when a step fails. Raises what the definition
  // checks raise and 10015 for a bad password of an encrypted table.
  void CreateTableFiles(TTableDefinition definition);
  // Deletes the files of the closed table.
  void DeleteTableFiles();
  // Renames the closed table's files to `new_name` in `target_folder`, or to
  // the backup extensions when `to_backup` (replacing older backups): all of
  // them or, when one cannot be renamed (11013 while in use), none. Requires
  // the folder's list write lock.
  void RenameTableFiles(const std::string& target_folder, const std::string& new_name,
                        bool to_backup);

  // --- writing and change detection -------------------------------------------------
  // Writes every change of the three files, all or nothing: a failure undoes
  // what reached the disk and drops the caches (inside a transaction only
  // the asked-for header counters move). Nothing for a read-only table.
  void WriteChanges(const TWriteChangesOptions& options = {});
  // Drops the caches of the open files, and re-reads their headers (and the
  // index definitions) when asked.
  void DiscardCaches(bool trim, bool reread_headers, bool reread_index_definitions);
  // After an edit failed with part of it left in the caches, for `error`:
  // outside a transaction the caches are dropped (the files hold nothing of
  // the edit); inside one, where they also hold the transaction's earlier
  // changes, the transaction can no longer commit. Raises nothing.
  void AbandonEdit(std::exception_ptr error);
  // Drops every change made since the last WriteChanges, also what the
  // caches wrote out early (the journal puts it back): for a long table
  // operation that stopped or failed part-way. Raises nothing.
  void AbandonWrite() { AbandonFailedWrite(); }
  // Flushes the open files to the device, unless every write already did.
  void FlushToDevice();
  // Removes every record, key and BLOB value.
  void EmptyTable();
  // The write bracket: takes the slot's write lock with the transaction byte
  // (10227 when the retries run out) and reports whether another user had
  // changed the table; also under the table lock, which keeps out other
  // writers but not readers. Inside a transaction it takes and checks nothing.
  // Ending the bracket that took the lock undoes a write it left unfinished.
  bool BeginWrite();
  void EndWrite();

  // --- record, table and semaphore locks ----------------------------------------------
  TDataFileLocks& Locks() { return *file_locks_; }

  // --- transactions ----------------------------------------------------------------
  // `restricted`: the table's own transaction byte is taken; otherwise the
  // folder holds every byte already.
  void StartTableTransaction(bool restricted);
  // The table's part of a commit (TTransactionCommit): the commit leaves
  // the transaction for its writes (BeginCommit); the tables with changes
  // write them (WriteCommit, as part of `group` when it is active: the
  // marker then stays until FinishCommit, after the group's first table
  // MarkCommitted). A failure undoes the writes and goes back into the
  // transaction with every change kept (UndoCommit); otherwise EndCommit
  // trims the caches and, with `end`, leaves the transaction for good.
  void BeginCommit() { in_transaction_ = false; }
  bool HasPendingWrites() const;
  void WriteCommit(const TJournalGroup& group, bool force_flush);
  void MarkCommitted(bool force_flush);
  void FinishCommit(bool force_flush);
  void UndoCommit();
  void EndCommit(bool end, bool restricted);
  // Re-raises the error of an edit abandoned in the running transaction:
  // only a rollback ends such a transaction.
  void RequireCommittable() const;
  // Drops the transaction's changes and re-reads the headers; then tells
  // the watchers which BLOB change numbers it undid.
  void RollbackTableTransaction(bool restricted);
  // A watcher stays registered until removed; it must not raise.
  void AddRollbackWatcher(TRollbackWatcher* watcher) { rollback_watchers_.push_back(watcher); }
  void RemoveRollbackWatcher(TRollbackWatcher* watcher) { std::erase(rollback_watchers_, watcher); }
  // Whether the table's writes go through a rollback journal: not for
  // temporary tables, in-memory databases and read-only tables.
  bool KeepsJournal() const;

  // --- state ------------------------------------------------------------------------
  const std::string& TableName() const { return table_name_; }
  void SetTableName(std::string name) { table_name_ = std::move(name); }
  int OpenCount() const { return open_count_; }
  bool IsOpen() const { return is_open_; }
  bool Exclusive() const { return options_.exclusive; }
  bool ReadOnly() const { return options_.read_only; }
  bool Temporary() const { return options_.temporary; }
  bool IndexRebuilt() const { return index_rebuilt_; }
  bool ModifiedSinceFlush() const { return modified_since_flush_; }
  void SetOptions(const TTableOpenOptions& options) { options_ = options; }
  TDataDirectory& Folder() const { return folder_; }
  TDataFile& DataFile() { return data_file_; }
  TIndexFile& IndexFile() { return index_file_; }
  // nullptr for a table without BLOB fields.
  TBlobFile* BlobFile() { return blob_file_.get(); }

  // --- what the files and locks ask of their table ------------------------------------
  std::string DisplayName() const override;
  TCipherContext* Cipher() override;
  void FindTablePassword(const TPasswordCheck& check) override;
  bool InTransaction() const override { return in_transaction_; }
  bool HoldsUnwrittenAppends() const override;
  void SetModifiedSinceFlush() override { modified_since_flush_ = true; }
  bool ForceBufferFlush() const override;
  // A cache miss outside any bracket takes the read lock, which EndRead (or
  // closing the table) gives back.
  bool PrepareDiskRead(TDataCursor* cursor) override;
  const TSessionSettings& SessionSettings() const override;
  bool BeginRead() override;
  void EndRead() override;
  // Gives back the read lock that a cache miss took outside any bracket,
  // once no bracket is open: a cursor that reads without brackets holds it
  // until its operation ends.
  void ReleaseMissReadLock();
  TDataTableLocks* LockSlot() override { return lock_slot_; }
  bool TablesChanged() override;
  void BeforeOverwrite(TBufferedFile& file, std::span<const TByteRange> ranges) override;

 private:
  void SetFileNames(bool with_temporary_attribute);
  void OpenFiles();
  // Opens the data file, then under the folder's list lock the index file
  // (rebuilt when missing) and the BLOB file.
  void OpenDataIndexAndBlobFiles();
  // Opens the index file; false (nothing open) when it is missing or too
  // short and the table may be written, so that it is to be rebuilt.
  bool OpenIndexFile();
  // Makes a new index file with the RecordID primary index and the records'
  // keys, unless another process has made one meanwhile. Requires the
  // folder's list write lock.
  void RebuildIndex();
  TTableDefinition RebuiltIndexDefinition() const;
  void RebuildPrimaryIndex();
  // Renames each file from its first name to its second; when one fails, the
  // ones moved already go back, and the error is raised.
  void MoveFilesOrNone(const std::vector<std::pair<std::string, std::string>>& moves);
  void CloseFiles();
  // Closes the files now: rolls back a transaction, writes an exclusive
  // table's changes (or drops them with `discard`), releases every lock.
  void CloseNow(bool discard);
  void ReleaseLocks();
  bool KeptOpenByFolder() const;
  // Writes one file's buffers and header; returns whether anything was
  // written.
  bool WriteFileChanges(TBufferedFile& file, bool force_header);
  // Writes the three files' changes, the data header last (it ends a single
  // table's journaled write; a group's table keeps its marker there).
  void WriteFiles(const TWriteChangesOptions& options, bool device_flush);
  void TrimCaches();
  bool FolderReadOnly() const;

  // --- the rollback journal (data_table_journal.cpp) ----------------------------------
  void AttachJournal();
  // Keeps, in one batch, the original images of everything WriteFiles is
  // about to overwrite.
  void ProtectPendingWrites(const TWriteChangesOptions& options, bool durable);
  // Undoes a journaled write that did not finish: the caches are dropped, or,
  // with `keep_changes`, everything in them is made dirty again. Raises
  // nothing: what cannot be undone now is settled by the next user.
  void UndoUnfinishedWrite(bool keep_changes);
  // After a write outside a transaction failed: undoes what it put on disk
  // and drops it from the caches, so that nothing of it is written later.
  void AbandonFailedWrite();
  // Settles the journal whose marker the data header just read carries,
  // through `slot`; true when there was one (the data header is read again).
  // Raises 8966 and what the recovery raises.
  bool SettleLeftJournal(TDataTableLocks* slot);
  // The same at open, before the index is read.
  void SettleJournalAtOpen();

  TDataDirectory& folder_;
  std::string table_name_;
  std::string opened_as_;
  TTableOpenOptions options_;
  int open_count_ = 0;
  bool is_open_ = false;
  bool read_only_forced_ = false;
  bool index_rebuilt_ = false;
  bool in_transaction_ = false;
  bool modified_since_flush_ = false;
  // Set while a write goes to the device: the journal does too.
  bool durable_writes_ = false;
  // The error of an edit abandoned half-way in the running transaction.
  std::exception_ptr abandoned_edit_;
  std::vector<TRollbackWatcher*> rollback_watchers_;

  TDataPassword password_;
  TDataFile data_file_;
  TIndexFile index_file_;
  std::unique_ptr<TBlobFile> blob_file_;
  TTableJournal journal_;
  TDataTableLocks* lock_slot_ = nullptr;
  std::unique_ptr<TDataFileLocks> file_locks_;
  // One entry per open bracket: whether it took the lock (a write bracket
  // with the transaction byte).
  std::vector<bool> read_brackets_;
  std::vector<bool> write_brackets_;
  bool miss_read_lock_ = false;
};

}  // namespace tessil
