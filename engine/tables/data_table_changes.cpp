// TDataTable: writing changes, noticing other users' changes, the read and
// write brackets, and the table's part of a transaction.
#include <utility>

#include "engine/core/data_session.h"
#include "engine/core/engine_error.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/data_table.h"

namespace tessil {
namespace {

// Holds the table's write lock, taken without the transaction byte, for a
// scope. Release gives it back and raises a refusal; an error leaving the
// scope gives it back quietly, as that error says more.
class TScopedWriteLock {
 public:
  explicit TScopedWriteLock(TDataTableLocks* slot)
      : slot_(slot != nullptr && slot->WriteLock(false) ? slot : nullptr) {}
  ~TScopedWriteLock() {
    try {
      Release();
    } catch (const ETESSILEngineError&) {
      // Nothing is held afterwards either way.
    }
  }
  TScopedWriteLock(const TScopedWriteLock&) = delete;
  TScopedWriteLock& operator=(const TScopedWriteLock&) = delete;

  void Release() {
    if (TDataTableLocks* slot = std::exchange(slot_, nullptr)) slot->WriteUnlock(false);
  }

 private:
  TDataTableLocks* slot_;
};

}  // namespace

bool TDataTable::WriteFileChanges(TBufferedFile& file, bool force_header, bool device_flush,
                                  bool trim) {
  const bool buffers = file.FlushBuffers(false);
  const bool header = file.WriteHeader(force_header || buffers);
  if ((buffers || header) && device_flush) file.Flush();
  if (trim) file.TrimBuffers();
  return header;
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
  const bool device_flush = options.force_device_flush || ForceBufferFlush();
  data_file_.WriteFieldDefinitions(false);
  const bool data_header =
      WriteFileChanges(data_file_, options.force_data_header, device_flush, options.trim);
  index_file_.WriteDefinitions(false);
  bool other_header =
      WriteFileChanges(index_file_, options.force_index_header, device_flush, options.trim);
  if (blob_file_ != nullptr) {
    other_header |=
        WriteFileChanges(*blob_file_, options.force_blob_header, device_flush, options.trim);
  }
  // Other processes notice changes by the data file's counter alone.
  if (!data_header && other_header) {
    data_file_.WriteHeader(true);
    if (device_flush) data_file_.Flush();
  }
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
  if (!data_file_.DiscardIfChanged()) return false;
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
  if (took) lock_slot_->WriteUnlock(true);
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

void TDataTable::CommitTableTransaction(bool force_flush, bool end, bool restricted) {
  if (FolderReadOnly() || !in_transaction_) return;
  in_transaction_ = false;
  const uint64_t writes_before = completed_writes_;
  try {
    // Without the transaction byte, which this process holds; in an
    // unrestricted commit the folder's database write lock covers the table.
    TScopedWriteLock lock(lock_slot_);
    WriteChanges({.trim = end, .force_device_flush = force_flush});
    lock.Release();
  } catch (...) {
    // What could not be written is still in the caches: the transaction goes
    // on, so that a second commit can finish it.
    in_transaction_ = true;
    half_written_ = half_written_ || completed_writes_ != writes_before;
    throw;
  }
  half_written_ = false;
  if (end && restricted && lock_slot_ != nullptr) lock_slot_->TransUnlock();
  if (!end) in_transaction_ = true;
  file_locks_->ReleaseRetainedLocks();
}

void TDataTable::RollbackTableTransaction(bool restricted) {
  if (FolderReadOnly() || !in_transaction_) return;
  if (half_written_) {
    // Nothing takes back what a failed commit put on disk; dropping the rest
    // would leave the three files disagreeing, so the rest is written.
    CommitTableTransaction(false, true, restricted);
    return;
  }
  in_transaction_ = false;
  DiscardCaches(true, true, false);
  file_locks_->ReleaseRetainedLocks();
  if (restricted && lock_slot_ != nullptr) lock_slot_->TransUnlock();
}

}  // namespace tessil
