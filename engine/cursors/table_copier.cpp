#include "engine/cursors/table_copier.h"

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_definition_of.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/table_file_names.h"
#include "platform/file_name.h"

namespace tessil {
namespace {

// The read lock of a table for the length of a scope: writers wait until it
// ends, and the cursor starts from the table as it stands.
class TWholeTableRead {
 public:
  explicit TWholeTableRead(TLocalCursor& cursor) : table_(cursor.Table()) {
    try {
      if (table_.BeginRead()) cursor.SyncWithTable();
    } catch (...) {
      table_.EndRead();
      throw;
    }
  }
  ~TWholeTableRead() { table_.EndRead(); }
  TWholeTableRead(const TWholeTableRead&) = delete;
  TWholeTableRead& operator=(const TWholeTableRead&) = delete;

 private:
  TDataTable& table_;
};

}  // namespace

std::vector<uint8_t> StoredBlobValue(TDataTable& table, const TFieldDefinition& field,
                                     const uint8_t* record, std::string_view display_name) {
  const int32_t location = BlobLocation(field, record);
  if (location <= 0 || table.BlobFile() == nullptr) return {};
  auto value =
      table.BlobFile()->ReadBlob(uint32_t(location), BlobChangeNumber(field, record), field);
  if (!value) {
    TDataEngine::Instance().RaiseError(TESSIL_MEMOCORRUPT,
                                       {.table = display_name, .field = field.name});
  }
  return std::move(*value);
}

void TPendingBlobs::Attach(const TFieldDefinition& field, uint8_t* record,
                           std::vector<uint8_t> value) {
  if (value.empty()) {
    SetFieldNull(field, record);
    return;
  }
  // Handles are negative: a stored reference is never below 1.
  const auto handle = -static_cast<int32_t>(values_.size() + 1);
  values_.push_back(std::move(value));
  SetBlobLocation(field, record, handle, 0);
  by_handle_.clear();
  for (size_t i = 0; i < values_.size(); ++i)
    by_handle_[-static_cast<int32_t>(i + 1)] = values_[i];
}

void TPendingBlobs::Clear() {
  values_.clear();
  by_handle_.clear();
}

void TTableCopier::CopyTo(const std::string& target_database, const std::string& target_table,
                          bool copy_indexes) {
  TDataDirectory& folder = AcquireTarget(target_database);
  TDataSession& session = folder.Session();
  // Made under a name of its own, the copy replaces the target only once it
  // is whole: a copy that fails or dies leaves the target as it was.
  std::string temporary = StripDataExtension(folder.UniqueTemporaryTableName());
  // A target that is itself a temporary name not made yet may be this one.
  while (CompareFileNames(temporary, StripDataExtension(target_table)) == 0 ||
         folder.TableExists(temporary)) {
    temporary += '_';
  }
  try {
    CreateTarget(folder, temporary, copy_indexes);
    TDataTable& target = folder.OpenTableByName(temporary, {.exclusive = true});
    try {
      CopyRecords(target);
    } catch (...) {
      folder.CloseTableObject(target);
      folder.DeleteTable(temporary);
      throw;
    }
    folder.CloseTableObject(target);
    folder.ReplaceTable(target_table, temporary, false);
  } catch (...) {
    if (&folder != &cursor_.Directory()) session.CloseDatabase(&folder);
    throw;
  }
  if (&folder != &cursor_.Directory()) session.CloseDatabase(&folder);
}

TDataDirectory& TTableCopier::AcquireTarget(const std::string& target_database) {
  TDataDirectory& own = cursor_.Directory();
  if (target_database.empty()) return own;
  if (target_database.find('/') != std::string::npos)
    return own.Session().OpenDatabase({}, target_database);
  return own.Session().OpenDatabase(target_database, {});
}

void TTableCopier::CreateTarget(TDataDirectory& folder, const std::string& name,
                                bool copy_indexes) {
  std::unique_ptr<TDataCursor> creator = TDataCursor::Create(folder);
  creator->SetTableName(name);
  creator->SetOptions({.exclusive = true});
  creator->CreateTable(TargetDefinition(copy_indexes),
                       TTextIndexSettings::Of(source_.IndexFile().ReadTextIndexParameters()), true);
}

TTableDefinition TTableCopier::TargetDefinition(bool copy_indexes) const {
  TTableDefinition definition =
      TableDefinitionOf(source_, cursor_.Directory().Session(), copy_indexes);
  for (TFieldDefinition& field : definition.fields)
    field.not_stored = false;
  return definition;
}

void TTableCopier::CopyRecords(TDataTable& target) {
  // The copy holds the table as it stood at one moment: a record another
  // user moves meanwhile would be copied twice, or not at all.
  const TWholeTableRead whole(cursor_);
  const std::vector<TFieldDefinition>& fields = target.DataFile().Fields();
  TRecordEditor editor(target, target.TableName());
  TRecordProgress progress(cursor_.Callbacks().progress,
                           cursor_.Directory().Session().ProgressStep(),
                           uint64_t(std::max(cursor_.GetRecordCount(), 0)));
  std::vector<uint8_t> record(cursor_.RecordSize());
  TPendingBlobs blobs;
  uint64_t done = 0;
  cursor_.MoveToBeginning();
  while (cursor_.GetNextRecord(record.data()) == 0) {
    blobs.Clear();
    for (const TFieldDefinition& field : fields) {
      if (field.IsBlob())
        blobs.Attach(field, record.data(),
                     StoredBlobValue(source_, field, record.data(), cursor_.DisplayName()));
    }
    editor.Insert(record.data(), false, blobs.Values());
    progress.Advance(++done);
  }
  progress.Finish();
  TDataFile& data = target.DataFile();
  data.SetLastAutoIncValue(source_.DataFile().LastAutoIncValue());
  data.SetLastRecordID(source_.DataFile().LastRecordID());
  target.WriteChanges({.force_data_header = true});
}

}  // namespace tessil
