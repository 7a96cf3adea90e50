/*
 * Keeps a temporary, exclusive result table in the in-memory database or in the session's private
 * folder. It is created under a free prefixed name and dropped on destruction. In the folder,
 * result tables left behind are swept once per folder per process. Tables without BLOBs take rows
 * straight into their data and index files, in batches of up to 4096 between BeginWrite and
 * EndWrite; tables with BLOBs take them through the cursor. AddIndex and the destructor write
 * pending rows first.
 */
#include "sql/result_table.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "engine/core/data_session.h"
#include "engine/core/engine_error.h"
#include "engine/core/names.h"
#include "engine/index/index_file.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/data_table.h"

namespace tessil {
namespace {

// Rows written to the table at once.
constexpr uint32_t kRowsPerWrite = 4096;

// The folders whose leftovers this process has dropped already.
std::mutex swept_lock;
// Guarded by swept_lock, since several sessions may sweep at once.
std::set<std::string> swept_folders;

bool IsResultTableName(const std::string& name) {
  const std::string prefix = kResultTablePrefix;
  // The name must be longer than the prefix, and its start must match the prefix under SameName.
  return name.size() > prefix.size() && SameName(name.substr(0, prefix.size()), prefix);
}

}  // namespace

TResultTable::TResultTable(TDataSession& session, std::vector<TFieldDefinition> fields,
                           const TTableAttributes& attributes, bool in_memory)
    : session_(session) {
  const std::string folder = session.PrivateDirectory();
  // Nothing in memory outlives its process: there are no leftovers to sweep.
  folder_ = in_memory ? &session.OpenDatabase("Memory", "") : &session.OpenDatabase(folder, folder);
  try {
    if (!in_memory) SweepLeftovers();
    name_ = FreeName();
    cursor_ = TDataCursor::Create(*folder_);
    cursor_->SetTableName(name_);
    cursor_->SetOptions({.exclusive = true,
                         .result_table = true,
                         .natural_order_on_open = true,
                         .temporary = true});
    TTableDefinition definition;
    definition.fields = std::move(fields);
    definition.attributes = attributes;
    const bool blobs = std::any_of(definition.fields.begin(), definition.fields.end(),
                                   [](const TFieldDefinition& field) { return field.IsBlob(); });
    cursor_->CreateTable(std::move(definition));
    cursor_->OpenCursor();
    // A null table_ sends Append through the cursor.
    if (!blobs) table_ = folder_->FindOpenTable(name_);
  } catch (...) {
    // The cursor is released before the partly made table is dropped and the database closed; the
    // exception then propagates.
    cursor_.reset();
    if (!name_.empty() && folder_->TableExists(name_)) folder_->DeleteTable(name_);
    session.CloseDatabase(folder_);
    throw;
  }
}

TResultTable::~TResultTable() {
  try {
    WritePending();
    cursor_->CloseCursor();
    cursor_.reset();
    folder_->DeleteTable(name_);
  } catch (const std::exception&) {
    // A table that cannot be dropped now is a leftover the next sweep takes.
  }
  session_.CloseDatabase(folder_);
}

void TResultTable::Append(uint8_t* record) {
  if (table_ == nullptr) return cursor_->InsertRecord(record, {.resync = false});
  if (pending_ == 0) table_->BeginWrite();
  try {
    const uint32_t slot = table_->DataFile().InsertRecord(record);
    TIndexFile& indexes = table_->IndexFile();
    // Index 0 is included, so the loop runs one more time than there are secondary indexes.
    for (uint32_t index = 0; index <= indexes.SecondaryIndexCount(); ++index) {
      TKeyBytes key(indexes.Definition(uint8_t(index)).key_size);
      indexes.BuildKey(uint8_t(index), record, key.data());
      indexes.InsertKey(uint8_t(index), key.data(), slot);
    }
  } catch (...) {
    table_->EndWrite();
    pending_ = 0;
    throw;
  }
  // The 4096th pending row writes the batch and ends the write.
  if (++pending_ >= kRowsPerWrite) WritePending();
}

void TResultTable::WritePending() {
  if (pending_ == 0) return;
  // Zeroed before writing, so after a throw the next Append starts a new write.
  pending_ = 0;
  try {
    table_->WriteChanges();
  } catch (...) {
    table_->EndWrite();
    throw;
  }
  table_->EndWrite();
  // Lets the cursor see the rows written past it.
  cursor_->RefreshCursor();
}

void TResultTable::AddIndex(TIndexDefinition index, bool drop_duplicates) {
  // Pending rows are written first so the new index covers every row; the cursor then moves to the
  // new index.
  WritePending();
  const std::string name = index.name;
  cursor_->AddSecondaryIndex(std::move(index), drop_duplicates);
  cursor_->SwitchIndex(name);
}

void TResultTable::SweepLeftovers() {
  {
    std::lock_guard guard(swept_lock);
    // insert fails for a folder already present, so each folder is swept once.
    if (!swept_folders.insert(folder_->Folder()).second) return;
  }
  for (const std::string& table : folder_->ListTables()) {
    if (!IsResultTableName(table)) continue;
    try {
      folder_->DeleteTable(table);
    } catch (const ETESSILEngineError&) {
      // Held by a live process (or this one): not a leftover.
    }
  }
}

std::string TResultTable::FreeName() const {
  // The folder's unique name is made for this thread; the prefix keeps the
  // sweep away from every other table of the folder.
  for (uint32_t attempt = 0;; ++attempt) {
    // The attempt number changes the name until one is free.
    const std::string name = kResultTablePrefix + std::to_string(attempt) + "_" +
                             BareTableName(folder_->UniqueTemporaryTableName());
    if (!folder_->TableExists(name)) return name;
  }
}

}  // namespace tessil
