#include "engine/tables/data_table.h"

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/storage/record_prefix.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/table_file_names.h"

namespace tessil {
namespace {

// Gives back a read lock of the slot taken for the length of a scope.
class TScopedReadLock {
 public:
  explicit TScopedReadLock(TDataTableLocks* slot)
      : slot_(slot), took_(slot != nullptr && slot->ReadLock()) {}
  ~TScopedReadLock() {
    if (!took_) return;
    try {
      slot_->ReadUnlock();
    } catch (const std::exception&) {
      // A refused unlock cannot be handled here; closing the file drops it.
    }
  }
  TScopedReadLock(const TScopedReadLock&) = delete;
  TScopedReadLock& operator=(const TScopedReadLock&) = delete;

 private:
  TDataTableLocks* slot_;
  bool took_;
};

bool IsMissingOrShort(const ETESSILEngineError& error) {
  return error.ErrorCode() == TESSIL_OSENOENT || error.ErrorCode() == TESSIL_READERR;
}

}  // namespace

TDataTable::TDataTable(TDataDirectory& folder, std::string table_name, std::string opened_as,
                       const TTableOpenOptions& options)
    : folder_(folder),
      table_name_(std::move(table_name)),
      opened_as_(std::move(opened_as)),
      options_(options),
      data_file_(*this),
      index_file_(*this, data_file_) {}

TDataTable::~TDataTable() {
  try {
    if (is_open_) CloseNow(false);
  } catch (...) {
    CloseFiles();  // a failure to write must not keep the files open
  }
}

std::string TDataTable::DisplayName() const {
  return opened_as_.empty() ? table_name_ : opened_as_;
}

TCipherContext* TDataTable::Cipher() {
  return password_.HasContext() ? &password_.Context() : nullptr;
}

void TDataTable::FindTablePassword(const TPasswordCheck& check) {
  password_.BorrowFrom(
      folder_.Session().RequestPassword(check, DisplayName(), folder_.DatabaseDisplayName()));
}

bool TDataTable::HoldsUnwrittenAppends() const {
  return in_transaction_ || (options_.exclusive && modified_since_flush_);
}

bool TDataTable::ForceBufferFlush() const {
  return SessionSettings().force_buffer_flush;
}

const TSessionSettings& TDataTable::SessionSettings() const {
  return folder_.Session().Settings();
}

bool TDataTable::FolderReadOnly() const {
  return folder_.ReadOnly();
}

bool TDataTable::KeptOpenByFolder() const {
  return folder_.KeepTablesOpen() && !options_.exclusive;
}

void TDataTable::SetFileNames(bool with_temporary_attribute) {
  const auto prepare = [&](TEngineFile& file, TTableFileKind kind) {
    file.SetFileName(TableFileName(folder_.Folder(), table_name_, kind, options_.temporary));
    file.SetInMemory(folder_.InMemory());
    file.Options().exclusive = options_.exclusive;
    file.Options().read_only = options_.read_only;
    file.Options().temporary_attribute = with_temporary_attribute && options_.temporary;
    file.SetExistingFile(TExistingFile::kEmpty);
  };
  prepare(data_file_, TTableFileKind::kData);
  prepare(index_file_, TTableFileKind::kIndex);
  if (blob_file_ != nullptr) prepare(*blob_file_, TTableFileKind::kBlob);
}

void TDataTable::OpenTable(bool without_user) {
  if (!without_user) ++open_count_;
  if (is_open_) return;
  try {
    OpenFiles();
  } catch (...) {
    CloseFiles();
    if (!without_user) --open_count_;
    throw;
  }
}

void TDataTable::OpenFiles() {
  OpenDataIndexAndBlobFiles();
  const auto any = [&](bool TFileOptions::*flag) {
    return data_file_.Options().*flag || index_file_.Options().*flag ||
           (blob_file_ != nullptr && blob_file_->Options().*flag);
  };
  read_only_forced_ = any(&TFileOptions::read_only_forced) || folder_.ReadOnly();
  options_.read_only = any(&TFileOptions::read_only) || read_only_forced_;
  file_locks_ = std::make_unique<TDataFileLocks>(data_file_, *this);
  // A table that may only be read still takes read locks, so that it never
  // reads a write half done and notices every change.
  lock_slot_ = options_.exclusive || folder_.LockingDisabled()
                   ? nullptr
                   : &folder_.Locks().FindTableSlot(table_name_);
  is_open_ = true;
  AttachJournal();
  // What was read before the slot existed may have been read mid-write.
  TScopedReadLock read_lock(lock_slot_);
  data_file_.ReadHeader();
  if (SettleLeftJournal(lock_slot_)) index_file_.ReadDefinitions();
  index_file_.ReadHeader();
  if (blob_file_ != nullptr) blob_file_->ReadHeader();
}

void TDataTable::OpenDataIndexAndBlobFiles() {
  blob_file_.reset();
  SetFileNames(options_.temporary);
  // The data file on its own: while it is open nobody renames or deletes the
  // table, and a table being made keeps it to itself. The rest under the
  // folder's list lock, which a rename holds until it is whole, as an index
  // rebuild does.
  data_file_.OpenDataFile();
  // A write cut short is undone before anything else of the table is read.
  SettleJournalAtOpen();
  TListLock structure = folder_.Locks().LockListForReading();
  if (!OpenIndexFile()) {
    structure.Release();
    structure = folder_.Locks().LockListForWriting();
    RebuildIndex();
  }
  if (data_file_.BlobFieldCount() > 0) {
    blob_file_ = std::make_unique<TBlobFile>(*this, data_file_.BlobBlockSize());
    SetFileNames(options_.temporary);
    blob_file_->OpenBlobFile();
  }
  structure.Release();
}

bool TDataTable::OpenIndexFile() {
  try {
    index_file_.OpenIndexFile();
    return true;
  } catch (const ETESSILEngineError& error) {
    if (!IsMissingOrShort(error) || data_file_.Options().read_only) throw;
  }
  index_file_.Close();
  return false;
}

void TDataTable::RebuildIndex() {
  // Another process may have rebuilt it while this one waited for the lock.
  if (OpenIndexFile()) return;
  // Too short to hold its header: the remains of a creation cut short, which
  // nobody holds open (deleting it is refused otherwise).
  if (index_file_.Exists()) index_file_.Delete();
  // Never over a file that appeared meanwhile (SetFileNames sets it back).
  index_file_.SetExistingFile(TExistingFile::kRefuse);
  index_file_.Create(RebuiltIndexDefinition());
  try {
    RebuildPrimaryIndex();
    index_file_.FlushBuffers(false);
    index_file_.WriteHeader(true);
  } catch (...) {
    // An index without all the keys must not pass for a whole one.
    index_file_.DiscardBuffers();
    index_file_.Close();
    TDataEngine::Instance().DeleteSharedFile(index_file_.FileName(), folder_.InMemory());
    throw;
  }
  index_file_.Close();
  index_file_.OpenIndexFile();
  index_rebuilt_ = true;
}

TTableDefinition TDataTable::RebuiltIndexDefinition() const {
  TTableDefinition definition;
  definition.fields = data_file_.Fields();
  definition.indexes = {RecordIDIndex()};
  definition.attributes.index_page_size = data_file_.IndexPageSize();
  definition.full_text.name = kFullTextIndexName;
  definition.full_text.key_size = kFullTextKeySize;
  definition.full_text.compression = TKeyCompression::kFull;
  definition.full_text.full_text = true;
  return definition;
}

void TDataTable::RebuildPrimaryIndex() {
  std::vector<uint8_t> record(data_file_.RecordSize());
  std::vector<uint8_t> key(index_file_.Definition(kPrimaryIndex).key_size);
  for (uint32_t slot = 1; slot < data_file_.NextRecordNumber(); ++slot) {
    data_file_.ReadRecord(slot, record.data());
    if (record[kRecordStatusOffset] == kRecordDeleted) continue;
    index_file_.BuildKey(kPrimaryIndex, record.data(), key.data());
    index_file_.InsertKey(kPrimaryIndex, key.data(), slot);
  }
}

void TDataTable::CloseTable(bool really_close, bool discard_temporary) {
  if (!really_close && open_count_ > 0) --open_count_;
  if (!is_open_) return;
  if (open_count_ > 0 || in_transaction_ || KeptOpenByFolder()) return;
  CloseNow(discard_temporary && options_.temporary);
}

void TDataTable::CloseNow(bool discard) {
  if (in_transaction_) {
    try {
      RollbackTableTransaction(folder_.Restricted());
    } catch (const std::exception&) {
      // Closing goes on: what could not be written goes with the caches.
      in_transaction_ = false;
    }
  }
  if (options_.exclusive && !options_.read_only) {
    if (discard) {
      DiscardCaches(false, false, false);
    } else {
      WriteChanges();
    }
  }
  ReleaseLocks();
  CloseFiles();
}

void TDataTable::ReleaseLocks() {
  if (file_locks_ != nullptr) file_locks_->ReleaseAll();
  if (lock_slot_ != nullptr) {
    for (const bool took : write_brackets_) {
      if (took) lock_slot_->WriteUnlock(true);
    }
    if (lock_slot_->Holds(TLockFlag::kRead)) lock_slot_->ReadUnlock();
  }
  read_brackets_.clear();
  write_brackets_.clear();
  miss_read_lock_ = false;
}

void TDataTable::CloseFiles() {
  journal_.Detach();
  index_file_.DiscardBuffers();
  index_file_.Close();
  if (blob_file_ != nullptr) {
    blob_file_->DiscardBuffers();
    blob_file_->Close();
  }
  data_file_.DiscardBuffers();
  data_file_.Close();
  file_locks_.reset();
  lock_slot_ = nullptr;
  is_open_ = false;
  index_rebuilt_ = false;
  modified_since_flush_ = false;
}

void TDataTable::CreateTableFiles(TTableDefinition definition) {
  const uint32_t record_size = ValidateTableDefinition(definition, DisplayName());
  options_.exclusive = true;
  options_.read_only = false;
  const bool has_blobs = std::any_of(definition.fields.begin(), definition.fields.end(),
                                     [](const auto& field) { return field.IsBlob(); });
  blob_file_ = has_blobs ? std::make_unique<TBlobFile>(*this, definition.attributes.blob_block_size)
                         : nullptr;
  SetFileNames(false);
  std::vector<TEngineFile*> created;
  try {
    TPasswordCheck check{};
    if (definition.attributes.encrypted) {
      const TTableAttributes& attributes = definition.attributes;
      const TDataPassword& password =
          attributes.known_password != nullptr
              ? *attributes.known_password
              : folder_.Session().PasswordForNewTable(attributes.password, DisplayName());
      password_.BorrowFrom(password);
      check = password.CheckValue();
    }
    data_file_.Create(definition, record_size, check);
    created.push_back(&data_file_);
    index_file_.Create(definition);
    created.push_back(&index_file_);
    if (blob_file_ != nullptr) {
      blob_file_->Create();
      created.push_back(blob_file_.get());
    }
  } catch (...) {
    CloseFiles();
    for (TEngineFile* file : created)
      TDataEngine::Instance().DeleteSharedFile(file->FileName(), folder_.InMemory());
    throw;
  }
  file_locks_ = std::make_unique<TDataFileLocks>(data_file_, *this);
  ++open_count_;
  is_open_ = true;
  AttachJournal();
}

void TDataTable::DeleteTableFiles() {
  SetFileNames(false);
  data_file_.Delete();
  index_file_.Delete();
  for (const TTableFileKind kind : {TTableFileKind::kBlob, TTableFileKind::kJournal}) {
    TEngineFile file;
    file.SetFileName(TableFileName(folder_.Folder(), table_name_, kind, options_.temporary));
    file.SetInMemory(folder_.InMemory());
    if (file.Exists()) file.Delete();
  }
}

void TDataTable::RenameTableFiles(const std::string& target_folder, const std::string& new_name,
                                  bool to_backup) {
  TDataEngine& engine = TDataEngine::Instance();
  const TEngineSettings& settings = engine.settings;
  // The data file goes last: until it has moved, the table is whole under its
  // old name, and the new name shows no table. The journal goes with the
  // files, but never to a backup: a backup is taken of a table whose writes
  // have all ended.
  const struct {
    TTableFileKind kind;
    const std::string* backup_extension;
  } kinds[] = {{TTableFileKind::kIndex, &settings.table_index_backup_extension},
               {TTableFileKind::kBlob, &settings.table_blob_backup_extension},
               {TTableFileKind::kJournal, nullptr},
               {TTableFileKind::kData, &settings.table_data_backup_extension}};
  std::vector<std::pair<std::string, std::string>> moves;
  for (const auto& kind : kinds) {
    if (to_backup && kind.backup_extension == nullptr) continue;
    const std::string from =
        TableFileName(folder_.Folder(), table_name_, kind.kind, options_.temporary);
    if (!engine.SharedFileExists(from, folder_.InMemory())) continue;
    std::string to = TableFileName(target_folder, new_name, kind.kind);
    if (to_backup) {
      to = target_folder + StripDataExtension(new_name) + *kind.backup_extension;
      engine.DeleteSharedFile(to, folder_.InMemory());
    }
    moves.emplace_back(from, std::move(to));
  }
  MoveFilesOrNone(moves);
}

void TDataTable::MoveFilesOrNone(const std::vector<std::pair<std::string, std::string>>& moves) {
  size_t moved = 0;
  try {
    for (; moved < moves.size(); ++moved) {
      TEngineFile file;
      file.SetFileName(moves[moved].first);
      file.SetInMemory(folder_.InMemory());
      file.Rename(moves[moved].second);
    }
  } catch (const ETESSILEngineError&) {
    // Back to where they were; nobody opens them meanwhile, as only the data
    // file is opened without the list lock, and it moves last.
    while (moved-- > 0) {
      TDataEngine::Instance().RenameSharedFile(moves[moved].second, folder_.InMemory(),
                                               moves[moved].first);
    }
    throw;
  }
}

}  // namespace tessil
