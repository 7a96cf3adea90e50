// TDataTable: writing changes, noticing other users' changes, the read and
// write brackets, and the table's part of a transaction.
#include <utility>

#include "engine/core/data_session.h"
#include "engine/core/engine_error.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/data_table.h"

namespace tessil {

bool TDataTable::WriteFileChanges(TBufferedFile& file, bool force_header) {
  const bool buffers = file.FlushBuffers(false);
  return file.WriteHeader(force_header || buffers) || buffers;
}

void TDataTable::WriteChanges(const TWriteChangesOptions& options) {
  if (!is_open_ || options_.read_only) return;
  if (in_transaction_) {
    // Nothing reaches the disk; the counters still tell this session's other
    // cursors that something changed.
    if (options.force_data_header) data_file_.TouchHeader();
    if (options.force_index_header) index_file_.TouchHeader();
    if (options.force_blob_header && blob_file_ != nullptr) blob_file_->TouchHeader();
    return;
  }
  try {
    WriteFiles(options, options.force_device_flush || ForceBufferFlush());
  } catch (...) {
    AbandonFailedWrite();
    throw;
  }
  journal_.Finish(false);
  if (options.trim) TrimCaches();
}

void TDataTable::WriteFiles(const TWriteChangesOptions& options, bool device_flush) {
  // What the buffered files overwrite beyond the batch kept here goes to
  // the device as this write does.
  struct TDurableScope {
    bool& flag;
    const bool before;
    ~TDurableScope() { flag = before; }
  } durable{durable_writes_, std::exchange(durable_writes_, device_flush)};
  const bool forced = options.force_data_header || options.force_index_header ||
                      (options.force_blob_header && blob_file_ != nullptr);
  if (KeepsJournal() && (forced || HasPendingWrites())) ProtectPendingWrites(options, device_flush);
  data_file_.WriteFieldDefinitions(false);
  bool written = data_file_.FlushBuffers(false);
  index_file_.WriteDefinitions(false);
  written |= WriteFileChanges(index_file_, options.force_index_header);
  if (blob_file_ != nullptr) {
    written |= WriteFileChanges(*blob_file_, options.force_blob_header);
  }
  // Other processes notice changes by the data file's counter alone, and
  // the data header ends a journaled write: it goes last.
  if (!written && !options.force_data_header && !data_file_.HasPendingWrites() &&
      !journal_.Live()) {
    return;
  }
  if (device_flush && written) {
    index_file_.Flush();
    if (blob_file_ != nullptr) blob_file_->Flush();
    data_file_.Flush();
  }
  data_file_.SetJournalMarker(journal_.Group().Active() ? journal_.Marker() : 0);
  data_file_.WriteHeader(true);
  if (device_flush) data_file_.Flush();
}

void TDataTable::TrimCaches() {
  data_file_.TrimBuffers();
  index_file_.TrimBuffers();
  if (blob_file_ != nullptr) blob_file_->TrimBuffers();
}

void TDataTable::DiscardCaches(bool trim, bool reread_headers, bool reread_index_definitions) {
  if (!is_open_) return;
  for (TBufferedFile* file :
       {static_cast<TBufferedFile*>(&data_file_), static_cast<TBufferedFile*>(&index_file_),
        static_cast<TBufferedFile*>(blob_file_.get())}) {
    if (file == nullptr) continue;
    file->DiscardBuffers();
    if (trim) file->TrimBuffers();
    if (reread_headers) file->ReadHeader();
  }
  if (reread_index_definitions) index_file_.ReadDefinitions();
}

void TDataTable::AbandonEdit(std::exception_ptr error) {
  if (in_transaction_) {
    // Dropping the caches would lose the transaction's earlier changes
    // without a word; its commit refuses instead, its rollback drops all.
    if (!abandoned_edit_) abandoned_edit_ = std::move(error);
    return;
  }
  try {
    DiscardCaches(false, true, true);
  } catch (const ETESSILEngineError&) {
    // The headers are read again at the next bracket.
  }
}

void TDataTable::FlushToDevice() {
  if (!is_open_ || options_.read_only || ForceBufferFlush()) return;
  data_file_.Flush();
  index_file_.Flush();
  if (blob_file_ != nullptr) blob_file_->Flush();
}

void TDataTable::EmptyTable() {
  data_file_.EmptyFile();
  index_file_.EmptyFile();
  if (blob_file_ != nullptr) blob_file_->EmptyFile();
  DiscardCaches(false, false, false);
}

bool TDataTable::TablesChanged() {
  const bool changed = data_file_.DiscardIfChanged();
  if (SettleLeftJournal(lock_slot_)) {
    DiscardCaches(false, true, true);
    return true;
  }
  if (!changed) return false;
  index_file_.DiscardBuffers();
  index_file_.ReadHeader();
  if (blob_file_ != nullptr) {
    blob_file_->DiscardBuffers();
    blob_file_->ReadHeader();
  }
  return true;
}

bool TDataTable::PrepareDiskRead(TDataCursor* /*cursor*/) {
  if (SessionSettings().strict_change_detection || lock_slot_ == nullptr ||
      lock_slot_->HoldsAny() || file_locks_->HoldsTableLock()) {
    return true;
  }
  miss_read_lock_ = lock_slot_->ReadLock();
  return !(miss_read_lock_ && TablesChanged());
}

void TDataTable::ReleaseMissReadLock() {
  if (!miss_read_lock_ || !read_brackets_.empty() || !write_brackets_.empty()) return;
  miss_read_lock_ = false;
  lock_slot_->ReadUnlock();
}

bool TDataTable::BeginRead() {
  ReleaseMissReadLock();
  const bool skip = lock_slot_ == nullptr || file_locks_->HoldsTableLock();
  read_brackets_.push_back(!skip && lock_slot_->ReadLock());
  try {
    return read_brackets_.back() && TablesChanged();
  } catch (...) {
    EndRead();
    throw;
  }
}

void TDataTable::EndRead() {
  if (read_brackets_.empty()) return;
  const bool took = read_brackets_.back();
  read_brackets_.pop_back();
  if (took) lock_slot_->ReadUnlock();
  ReleaseMissReadLock();
}

bool TDataTable::BeginWrite() {
  ReleaseMissReadLock();
  // Inside a transaction nothing reaches the disk and the transaction byte
  // keeps other writers out, so there is nothing to lock; and the header on
  // disk is older than the transaction's, so re-reading it would throw the
  // transaction's changes away. The table lock is no such case: readers
  // need no record lock, and would see the write half done.
  const bool skip = lock_slot_ == nullptr || in_transaction_;
  write_brackets_.push_back(!skip && lock_slot_->WriteLock(true));
  try {
    return write_brackets_.back() && TablesChanged();
  } catch (...) {
    EndWrite();
    throw;
  }
}

void TDataTable::EndWrite() {
  if (write_brackets_.empty()) return;
  const bool took = write_brackets_.back();
  write_brackets_.pop_back();
  if (took) {
    // Others may look once the lock is gone: nothing half-written is left.
    UndoUnfinishedWrite(false);
    lock_slot_->WriteUnlock(true);
  }
  ReleaseMissReadLock();
}

void TDataTable::StartTableTransaction(bool restricted) {
  if (FolderReadOnly() || in_transaction_) return;
  // A rollback must not lose what was done before the transaction.
  if (options_.exclusive) WriteChanges();
  if (lock_slot_ != nullptr) {
    // The folder already holds every transaction byte of an unrestricted one.
    const bool took = !restricted || lock_slot_->TransLock();
    if (took) TablesChanged();
  }
  in_transaction_ = true;
}

bool TDataTable::HasPendingWrites() const {
  return data_file_.HasPendingWrites() || index_file_.HasPendingWrites() ||
         (blob_file_ != nullptr && blob_file_->HasPendingWrites());
}

void TDataTable::WriteCommit(const TJournalGroup& group, bool force_flush) {
  if (!is_open_ || options_.read_only) return;
  if (KeepsJournal()) journal_.JoinGroup(group);
  WriteFiles({}, force_flush || ForceBufferFlush());
  if (!group.Active()) journal_.Finish(false);
}

void TDataTable::MarkCommitted(bool force_flush) {
  journal_.MarkCommitted(force_flush || ForceBufferFlush());
}

void TDataTable::FinishCommit(bool force_flush) {
  journal_.Finish(true, force_flush || ForceBufferFlush());
  data_file_.SetJournalMarker(0);
}

void TDataTable::UndoCommit() {
  UndoUnfinishedWrite(true);
  journal_.JoinGroup({});  // a group joined before anything was written
  in_transaction_ = true;
}

void TDataTable::EndCommit(bool end, bool restricted) {
  if (end) {
    TrimCaches();
    if (restricted && lock_slot_ != nullptr) lock_slot_->TransUnlock();
  } else {
    in_transaction_ = true;
  }
  file_locks_->ReleaseRetainedLocks();
}

void TDataTable::RequireCommittable() const {
  if (abandoned_edit_) std::rethrow_exception(abandoned_edit_);
}

void TDataTable::RollbackTableTransaction(bool restricted) {
  if (FolderReadOnly() || !in_transaction_) return;
  in_transaction_ = false;
  abandoned_edit_ = nullptr;
  const uint32_t last_undone = data_file_.LastBlobChange();
  DiscardCaches(true, true, false);
  file_locks_->ReleaseRetainedLocks();
  if (restricted && lock_slot_ != nullptr) lock_slot_->TransUnlock();
  const uint32_t last_kept = data_file_.LastBlobChange();
  if (last_kept == last_undone) return;
  for (TRollbackWatcher* watcher : rollback_watchers_)
    watcher->BlobChangesRolledBack(last_kept, last_undone);
}

}  // namespace tessil
