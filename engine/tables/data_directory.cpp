/*
 * Keeps the table objects of one database folder, or of the in-memory database, in tables_, sorted
 * by name key, and runs every open, close, create, rename, delete and replace of its tables.
 * Structural changes follow one order. PrepareStructuralChange finishes a cut-short replacement
 * and closes an idle object. SettleLeftWrite settles a marked write. The folder list lock is then
 * held for writing while the files change.
 */
#include "engine/tables/data_directory.h"

#include <strings.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"
#include "engine/tables/table_file_names.h"
#include "engine/tables/table_recovery.h"
#include "engine/tables/table_replacement.h"
#include "platform/file_name.h"

namespace tessil {
namespace {

constexpr std::string_view kMemoryDatabaseName = "Memory";

// The name a table is kept under: blanks trimmed, data extension removed.
std::string TableKey(std::string_view name) {
  // With a data extension of ".dat", " orders.dat " and "orders" give the same key.
  return StripDataExtension(TrimFileName(name));
}

}  // namespace

// in_memory_ and locks_ are set from database_name_ and folder_ after those are moved in, which
// holds only while those two members are declared first.
TDataDirectory::TDataDirectory(TDataSession& session, std::string database_name, std::string folder,
                               bool keep_tables_open)
    : session_(session),
      database_name_(std::move(database_name)),
      folder_(std::move(folder)),
      in_memory_(IsMemoryName(database_name_)),
      keep_tables_open_(keep_tables_open),
      locks_(std::make_unique<TDataDirectoryLocks>(folder_, in_memory_, DatabaseDisplayName())) {
  // The lock file gets callbacks that list the folder's tables and test whether a name's data file
  // exists, temporary or not.
  locks_->OpenLockFile({.list = [this] { return ListTableNames(folder_, in_memory_); },
                        .exists = [this](std::string_view name) { return TableFilesExist(name); }});
}

TDataDirectory::~TDataDirectory() {
  try {
    Rollback();
  } catch (const std::exception&) {
    // The folder goes away either way; its tables drop what was not committed.
  }
  // The flag is turned off before the tables go, as PrepareStructuralChange does around its real
  // close.
  keep_tables_open_ = false;
  tables_.clear();
}

bool TDataDirectory::IsMemoryName(std::string_view database_name) {
  return CompareFileNames(TrimFileName(database_name), kMemoryDatabaseName) == 0;
}

std::string TDataDirectory::DatabaseDisplayName() const {
  if (in_memory_) return database_name_;
  // One trailing slash is dropped unless the folder is just "/": "/data/shop/" shows as
  // "/data/shop".
  return folder_.size() > 1 && folder_.ends_with('/') ? folder_.substr(0, folder_.size() - 1)
                                                      : folder_;
}

TDataDirectory::TTables::iterator TDataDirectory::LowerBound(std::string_view name) {
  const std::string key = TableKey(name);
  // Binary search, valid only while tables_ stays sorted by CompareFileNames of TableName; Insert
  // keeps that order.
  return std::lower_bound(
      tables_.begin(), tables_.end(), key,
      [](const auto& table, const auto& k) { return CompareFileNames(table->TableName(), k) < 0; });
}

TDataDirectory::TTables::const_iterator TDataDirectory::Find(std::string_view name) const {
  const std::string key = TableKey(name);
  return std::find_if(tables_.begin(), tables_.end(), [&key](const auto& table) {
    return CompareFileNames(table->TableName(), key) == 0;
  });
}

TDataTable* TDataDirectory::FindOpenTable(std::string_view name) const {
  auto it = Find(name);
  return it == tables_.end() ? nullptr : it->get();
}

TDataTable& TDataDirectory::Insert(std::unique_ptr<TDataTable> table) {
  // The reference and the name are taken before the pointer is moved into tables_.
  TDataTable& inserted = *table;
  const std::string name = table->TableName();
  tables_.insert(LowerBound(name), std::move(table));
  return inserted;
}

void TDataDirectory::Remove(const TDataTable& table) {
  // The table is cleared from the transaction list first; erasing it from tables_ then destroys
  // it, so references to it end here.
  std::erase_if(transaction_tables_, [&table](TDataTable* t) { return t == &table; });
  std::erase_if(tables_, [&table](const auto& owned) { return owned.get() == &table; });
}

void TDataDirectory::RaiseInUse(std::string_view name) const {
  TDataEngine::Instance().RaiseError(TESSIL_OSEACCES,
                                     {.database = DatabaseDisplayName(), .table = name});
}

TDataTable& TDataDirectory::OpenTableByName(const std::string& name,
                                            const TTableOpenOptions& options,
                                            const std::string& opened_as, bool add_user) {
  if (TDataTable* table = FindOpenTable(name)) {
    const bool in_use = table->OpenCount() > 0;
    // An object that is in use, in a transaction or open is shared. Either side being exclusive
    // conflicts, unless the object is held only by a transaction with an open count of 0.
    if (in_use || table->InTransaction() || table->IsOpen()) {
      if ((table->Exclusive() || options.exclusive) && (in_use || !table->InTransaction())) {
        RaiseInUse(name);
      }
      table->OpenTable(!add_user);
      return *table;
    }
    // An idle object left in the list takes the new options and joins the directory transaction
    // when one runs unrestricted.
    table->SetOptions(options);
    table->OpenTable(!add_user);
    if (in_transaction_ && !restricted_) table->StartTableTransaction(false);
    return *table;
  }
  // A replacement cut short is finished before anything of the table is read.
  TTableReplacement(*this, TableKey(name)).FinishIfLeft();
  TTableOpenOptions effective = options;
  // A read-only directory makes every new table read-only; a temporary table never joins the
  // transaction.
  effective.read_only = options.read_only || ReadOnly();
  auto table = std::make_unique<TDataTable>(*this, TableKey(name), opened_as, effective);
  table->OpenTable(!add_user);
  if (in_transaction_ && !restricted_ && !effective.temporary) table->StartTableTransaction(false);
  return Insert(std::move(table));
}

void TDataDirectory::CloseTableObject(TDataTable& table, bool really_close) {
  auto it = std::find_if(tables_.begin(), tables_.end(),
                         [&table](const auto& owned) { return owned.get() == &table; });
  if (it == tables_.end()) {
    TDataEngine::Instance().RaiseError(
        TESSIL_OSENOENT, {.database = DatabaseDisplayName(), .table = table.TableName()});
  }
  table.CloseTable(really_close);
  // The object stays listed while it is still open, used or in a transaction; otherwise Remove
  // destroys it, and `table` must not be used afterwards.
  if (!table.IsOpen() && table.OpenCount() == 0 && !table.InTransaction()) Remove(table);
}

void TDataDirectory::PrepareStructuralChange(const std::string& name) {
  if (ReadOnly()) RaiseInUse(name);
  TTableReplacement(*this, TableKey(name)).FinishIfLeft();
  TDataTable* table = FindOpenTable(name);
  if (table == nullptr) return;
  // A table in use or in a transaction cannot change structure; an idle one is closed for real and
  // dropped from the list.
  if (table->OpenCount() > 0 || table->InTransaction()) RaiseInUse(name);
  const bool keep = keep_tables_open_;
  keep_tables_open_ = false;  // for this one close
  table->CloseTable(true);
  keep_tables_open_ = keep;
  Remove(*table);
}

TDataTable& TDataDirectory::CreateTableObject(const std::string& name, TTableDefinition definition,
                                              bool overwrite, bool temporary) {
  PrepareStructuralChange(name);
  // Overwriting discards the old table, so a corrupt journal of a marked write does not stop it;
  // temporary tables are not settled.
  if (overwrite && !temporary) SettleLeftWrite(name, true);
  TListLock structure = locks_->LockListForWriting();
  if (TableExists(name, false, temporary)) {
    if (!overwrite) {
      TDataEngine::Instance().RaiseError(TESSIL_TABLEEXISTS,
                                         {.database = DatabaseDisplayName(), .table = name});
    }
    DeleteTableFiles(name);
  }
  auto table =
      std::make_unique<TDataTable>(*this, TableKey(name), std::string(),
                                   TTableOpenOptions{.exclusive = true, .temporary = temporary});
  table->CreateTableFiles(std::move(definition));
  structure.Release();
  return Insert(std::move(table));
}

void TDataDirectory::RenameTable(const std::string& old_name, const std::string& target_folder,
                                 const std::string& new_name, bool to_backup) {
  PrepareStructuralChange(old_name);
  // Not discarding: a rename keeps the data, so every settling error is raised, a corrupt journal
  // included.
  SettleLeftWrite(old_name, false);
  const bool here = target_folder.empty() || target_folder == folder_;
  if (here) TTableReplacement(*this, TableKey(new_name)).FinishIfLeft();
  TListLock structure = locks_->LockListForWriting();
  TDataTable files(*this, TableKey(old_name), std::string(), TTableOpenOptions{});
  const auto move_files = [&] {
    files.RenameTableFiles(here ? folder_ : target_folder, new_name, to_backup);
  };
  // A rename here that dies part-way is undone by the next user of the name.
  if (here && !to_backup) {
    TTableReplacement(*this, TableKey(old_name)).Rename(TableKey(new_name), move_files);
  } else {
    move_files();
  }
  structure.Release();
}

void TDataDirectory::DeleteTable(const std::string& name) {
  PrepareStructuralChange(name);
  // The files are deleted anyway, so a corrupt journal is passed over.
  SettleLeftWrite(name, true);
  TListLock structure = locks_->LockListForWriting();
  DeleteTableFiles(name);
  structure.Release();
}

void TDataDirectory::ReplaceTable(const std::string& name, const std::string& replacement,
                                  bool keep_backups) {
  try {
    PrepareStructuralChange(name);
    // Keeping backups keeps the old data, so settling does not pass over a corrupt journal; on any
    // failure here the replacement table is deleted before the error goes on.
    SettleLeftWrite(name, !keep_backups);
  } catch (...) {
    DeleteTable(replacement);
    throw;
  }
  TTableReplacement(*this, TableKey(name)).Run(TableKey(replacement), keep_backups);
}

void TDataDirectory::SettleLeftWrite(const std::string& name, bool discarding) {
  try {
    TTableRecovery(*this, session_.Settings().force_buffer_flush).SettleIfMarked(TableKey(name));
  } catch (const ETESSILEngineError& error) {
    // Only a corrupt journal is passed over, and only when the data is being discarded.
    if (!discarding || error.ErrorCode() != TESSIL_JOURNALCORRUPT) throw;
  }
}

void TDataDirectory::DeleteTableFiles(const std::string& name) {
  TDataTable files(*this, TableKey(name), std::string(), TTableOpenOptions{});
  files.DeleteTableFiles();
}

bool TDataDirectory::TableFilesExist(std::string_view name) const {
  TDataEngine& engine = TDataEngine::Instance();
  // The name is used as given, not keyed, and either the ordinary or the temporary data file
  // counts.
  for (const bool temporary : {false, true}) {
    if (engine.SharedFileExists(TableFileName(folder_, name, TTableFileKind::kData, temporary),
                                in_memory_)) {
      return true;
    }
  }
  return false;
}

bool TDataDirectory::TableExists(const std::string& name, bool only_open_tables,
                                 bool temporary) const {
  if (FindOpenTable(name) != nullptr) return true;
  if (only_open_tables) return false;
  return TDataEngine::Instance().SharedFileExists(
      TableFileName(folder_, TableKey(name), TTableFileKind::kData, temporary), in_memory_);
}

std::vector<std::string> TDataDirectory::ListTables() const {
  return ListTableNames(folder_, in_memory_);
}

}  // namespace tessil

namespace tessil {

std::string TDataDirectory::UniqueTemporaryTableName() const {
  constexpr size_t kThreadDigits = 5;
  // The prefix is the first five decimal digits of the thread id's hash. A hash of 9876543210
  // gives "98765", then the names "987650", "987651" and so on, each with the data extension,
  // until TableExists finds one free.
  const size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  const std::string prefix = std::to_string(thread).substr(0, kThreadDigits);
  const std::string& extension = TDataEngine::Instance().settings.table_data_extension;
  for (uint64_t counter = 0;; ++counter) {
    const std::string name = prefix + std::to_string(counter) + extension;
    if (!TableExists(name)) return name;
  }
}

}  // namespace tessil
