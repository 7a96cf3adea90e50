#include "engine/tables/table_recovery.h"

#include <memory>
#include <vector>

#include "consts/error_codes.h"
#include "engine/buffers/buffered_file.h"
#include "engine/core/engine_error.h"
#include "engine/core/names.h"
#include "engine/locking/data_table_locks.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/table_file_names.h"

namespace tessil {
namespace {

bool Committed(TJournalState state) {
  return state == TJournalState::kCommitted || state == TJournalState::kFinished;
}

// Holds a table's write lock for a recovery: a read lock this process holds
// is given up for it first and taken again by Restore.
class TRecoveryLock {
 public:
  explicit TRecoveryLock(TDataTableLocks* slot) : slot_(slot) {
    if (slot_ == nullptr) return;
    gave_up_read_ = slot_->Holds(TLockFlag::kRead);
    if (gave_up_read_) slot_->ReadUnlock();
    took_write_ = slot_->WriteLock(false);
  }
  ~TRecoveryLock() {
    try {
      Restore();
    } catch (const ETESSILEngineError&) {
      // An error is on its way already; nothing more is held.
    }
  }
  TRecoveryLock(const TRecoveryLock&) = delete;
  TRecoveryLock& operator=(const TRecoveryLock&) = delete;

  void Restore() {
    if (std::exchange(took_write_, false)) slot_->WriteUnlock(false);
    if (std::exchange(gave_up_read_, false)) slot_->ReadLock();
  }

 private:
  TDataTableLocks* slot_;
  bool gave_up_read_ = false;
  bool took_write_ = false;
};

// Names `file` the data file of table `name` of `folder`.
void NameDataFile(TEngineFile& file, const TDataDirectory& folder, const std::string& name) {
  file.SetFileName(TableFileName(folder.Folder(), name, TTableFileKind::kData));
  file.SetInMemory(folder.InMemory());
}

}  // namespace

// The files of one table for the length of a recovery: those the table has
// open, and the others opened here by name. A table without a BLOB file has
// none; the data and index files must be there.
class TTableRecovery::TFiles {
 public:
  TFiles(const TDataDirectory& folder, const std::string& name,
         const std::array<TEngineFile*, kJournaledFileCount>& open_files)
      : name_(name) {
    constexpr TTableFileKind kKinds[] = {TTableFileKind::kData, TTableFileKind::kIndex,
                                         TTableFileKind::kBlob};
    for (size_t i = 0; i < kJournaledFileCount; ++i) {
      files_.table[i] = open_files[i] != nullptr ? open_files[i] : OpenByName(folder, kKinds[i]);
    }
    journal_.SetFileName(TableFileName(folder.Folder(), name, TTableFileKind::kJournal));
    journal_.SetInMemory(folder.InMemory());
  }

  TEngineFile& Data() const { return *files_.table[0]; }
  // With the journal opened; 8966 when there is none.
  const TJournalFiles& WithJournal() {
    if (!journal_.IsOpen()) {
      if (!journal_.Exists()) RaiseJournalError(name_, kJournalMissing);
      journal_.Open();
      files_.journal = &journal_;
    }
    return files_;
  }

 private:
  TEngineFile* OpenByName(const TDataDirectory& folder, TTableFileKind kind) {
    auto file = std::make_unique<TEngineFile>();
    file->SetFileName(TableFileName(folder.Folder(), name_, kind));
    file->SetInMemory(folder.InMemory());
    if (kind == TTableFileKind::kBlob && !file->Exists()) return nullptr;
    file->Open();
    owned_.push_back(std::move(file));
    return owned_.back().get();
  }

  std::string name_;
  std::vector<std::unique_ptr<TEngineFile>> owned_;
  TEngineFile journal_;
  TJournalFiles files_;
};

void TTableRecovery::Settle(const std::string& name, TDataTableLocks* slot,
                            std::array<TEngineFile*, kJournaledFileCount> open_files) {
  TRecoveryLock lock(slot);
  TFiles files(folder_, name, open_files);
  const uint64_t marker = ReadJournalMarker(files.Data());
  if (marker != 0) {
    const TJournalFiles& journal_files = files.WithJournal();
    const TJournalContents journal = ReadJournal(*journal_files.journal, name);
    CheckJournalBelongs(journal, marker, journal_files, name);
    if (!journal.group.Active()) {
      Apply(journal_files, journal, Committed(journal.header.state));
    } else if (SameName(journal.group.Coordinator(), name)) {
      const bool committed = Committed(journal.header.state);
      for (size_t i = 1; i < journal.group.tables.size(); ++i)
        SettleMember(journal.group.tables[i], journal.group.nonce, committed);
      Apply(journal_files, journal, committed);
    } else {
      Apply(journal_files, journal, GroupCommitted(journal, name));
    }
  }
  lock.Restore();
}

void TTableRecovery::SettleIfMarked(const std::string& name) {
  TEngineFile data;
  NameDataFile(data, folder_, name);
  if (!data.Exists()) return;
  data.Open();
  // Too short for a header: nothing of it can be settled.
  const bool marked = data.Size() >= int64_t{kFileHeaderSize} && ReadJournalMarker(data) != 0;
  data.Close();
  if (!marked) return;
  Settle(name, folder_.LockingDisabled() ? nullptr : &folder_.Locks().FindTableSlot(name), {});
}

bool TTableRecovery::GroupCommitted(const TJournalContents& journal, const std::string& name) {
  const std::string& coordinator = journal.group.Coordinator();
  TEngineFile file;
  file.SetFileName(TableFileName(folder_.Folder(), coordinator, TTableFileKind::kJournal));
  file.SetInMemory(folder_.InMemory());
  if (!file.Exists()) RaiseJournalError(name, kCommitRecordLost);
  file.Open();
  TJournalContents record;
  try {
    record = ReadJournal(file, coordinator);
  } catch (const ETESSILEngineError& error) {
    if (error.ErrorCode() != TESSIL_JOURNALCORRUPT) throw;
    RaiseJournalError(name, kCommitRecordLost);
  }
  if (record.group.nonce != journal.group.nonce) RaiseJournalError(name, kCommitRecordLost);
  return Committed(record.header.state);
}

void TTableRecovery::SettleMember(const std::string& member, uint64_t group_nonce, bool committed) {
  // A member renamed or deleted since was settled before its files moved.
  TEngineFile data;
  NameDataFile(data, folder_, member);
  if (!data.Exists()) return;
  TDataTableLocks* slot =
      folder_.LockingDisabled() ? nullptr : &folder_.Locks().FindTableSlot(member);
  TRecoveryLock lock(slot);
  TFiles files(folder_, member, {});
  const uint64_t marker = ReadJournalMarker(files.Data());
  if (marker != 0) {
    const TJournalFiles& journal_files = files.WithJournal();
    const TJournalContents journal = ReadJournal(*journal_files.journal, member);
    // A marker of another write is that write's; the member's next user
    // settles it.
    if (journal.header.nonce == marker && journal.group.nonce == group_nonce) {
      CheckJournalBelongs(journal, marker, journal_files, member);
      Apply(journal_files, journal, committed);
    }
  }
  lock.Restore();
}

void TTableRecovery::Apply(const TJournalFiles& files, const TJournalContents& journal,
                           bool committed) const {
  if (committed) {
    CompleteJournaledWrite(files);
  } else {
    UndoJournaledWrite(files, journal, durable_);
  }
}

}  // namespace tessil
