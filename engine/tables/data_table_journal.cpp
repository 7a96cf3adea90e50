// TDataTable and its rollback journal: keeping the original bytes before a
// write overwrites them, undoing a write that did not finish, and settling
// the journal that a writer cut short left behind.
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/data_table.h"
#include "engine/tables/table_file_names.h"
#include "engine/tables/table_recovery.h"

namespace tessil {

bool TDataTable::KeepsJournal() const {
  return is_open_ && !options_.read_only && !options_.temporary && !folder_.InMemory();
}

void TDataTable::AttachJournal() {
  journal_.Attach(TableFileName(folder_.Folder(), table_name_, TTableFileKind::kJournal),
                  DisplayName(), {&data_file_, &index_file_, blob_file_.get()});
}

void TDataTable::BeforeOverwrite(TBufferedFile& file, std::span<const TByteRange> ranges) {
  if (!KeepsJournal()) return;
  TJournaledFile kind = TJournaledFile::kBlob;
  if (&file == &data_file_) kind = TJournaledFile::kData;
  if (&file == &index_file_) kind = TJournaledFile::kIndex;
  std::vector<TProtectedRange> kept;
  for (const TByteRange& range : ranges)
    kept.push_back({kind, range});
  journal_.Protect(kept, durable_writes_ || ForceBufferFlush());
}

void TDataTable::ProtectPendingWrites(const TWriteChangesOptions& options, bool durable) {
  std::vector<TProtectedRange> kept;
  const auto add = [&kept](TJournaledFile kind, const TBufferedFile& file, bool header) {
    std::vector<TByteRange> pending;
    if (header) pending.push_back({0, kFileHeaderSize});
    file.PendingWrites(pending);
    for (const TByteRange& range : pending)
      kept.push_back({kind, range});
  };
  // The data header is written whatever else is.
  add(TJournaledFile::kData, data_file_, true);
  add(TJournaledFile::kIndex, index_file_, options.force_index_header);
  if (blob_file_ != nullptr) add(TJournaledFile::kBlob, *blob_file_, options.force_blob_header);
  journal_.Protect(kept, durable);
}

void TDataTable::UndoUnfinishedWrite(bool keep_changes) {
  if (!journal_.Live()) return;
  try {
    journal_.RollBack(durable_writes_ || ForceBufferFlush());
  } catch (const ETESSILEngineError&) {
    // Left on disk with its marker: the next user of the table undoes it.
  }
  try {
    if (!keep_changes) {
      DiscardCaches(false, true, true);
      return;
    }
    for (TBufferedFile* file :
         {static_cast<TBufferedFile*>(&data_file_), static_cast<TBufferedFile*>(&index_file_),
          static_cast<TBufferedFile*>(blob_file_.get())}) {
      if (file != nullptr) file->MarkAllDirty();
    }
  } catch (const ETESSILEngineError&) {
    // The headers are read again at the next bracket.
  }
}

void TDataTable::AbandonFailedWrite() {
  if (journal_.Live()) {
    UndoUnfinishedWrite(false);
    return;
  }
  // The journal failed before anything was overwritten (or the table keeps
  // none): the caches still hold the failed write, which a later write would
  // otherwise put on disk after the caller was told it failed.
  try {
    DiscardCaches(false, true, true);
  } catch (const ETESSILEngineError&) {
    // The headers are read again at the next bracket.
  }
}

bool TDataTable::SettleLeftJournal(TDataTableLocks* slot) {
  if (data_file_.JournalMarker() == 0) return false;
  do {
    if (data_file_.Options().read_only || FolderReadOnly()) {
      RaiseJournalError(DisplayName(), kJournalReadOnly);
    }
    TTableRecovery(folder_, ForceBufferFlush())
        .Settle(table_name_, slot,
                {&data_file_, index_file_.IsOpen() ? &index_file_ : nullptr,
                 blob_file_ != nullptr && blob_file_->IsOpen() ? blob_file_.get() : nullptr});
    data_file_.ReadHeader();
  } while (data_file_.JournalMarker() != 0);
  return true;
}

void TDataTable::SettleJournalAtOpen() {
  if (data_file_.JournalMarker() == 0) return;
  TDataTableLocks* slot = options_.exclusive || folder_.LockingDisabled()
                              ? nullptr
                              : &folder_.Locks().FindTableSlot(table_name_);
  SettleLeftJournal(slot);
}

}  // namespace tessil
