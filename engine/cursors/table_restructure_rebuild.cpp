// TTableRestructure: the rebuild. Every record of the old table is converted
// into a new table made in the work folder; the old table is only read
// until the new one is complete, so a stop, a failure or a killed process
// leaves it whole (and, at worst, a temporary table in the work folder).
#include <algorithm>
#include <cstring>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/record_rules.h"
#include "engine/cursors/table_copier.h"
#include "engine/cursors/table_replacement.h"
#include "engine/cursors/table_restructure.h"
#include "engine/files/engine_file.h"
#include "engine/storage/record_prefix.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/table_file_names.h"
#include "expr/value_conversion.h"

namespace tessil {
namespace {

// Room for any value a conversion reads or writes.
constexpr uint32_t kConversionSlack = 64;

TValueType ValueTypeOf(const TFieldDefinition& field) {
  return {field.data_type, field.stored_size, field.stored_scale};
}

// A String value cut short by a smaller String field.
bool CutShort(const TFieldDefinition& from, std::span<const uint8_t> value,
              const TFieldDefinition& to) {
  if (from.data_type != kTypeString || to.data_type != kTypeString) return false;
  const auto* text = reinterpret_cast<const char*>(value.data());
  return strnlen(text, value.size()) + 1 > to.stored_size;
}

TDataLossCause CauseOf(uint16_t code) {
  switch (code) {
    case TESSIL_KEYVIOL:
      return TDataLossCause::dlKeyViolation;
    case TESSIL_MINVALERR:
    case TESSIL_MAXVALERR:
    case TESSIL_REQDERR:
      return TDataLossCause::dlValidityCheckFail;
    default:
      return TDataLossCause::dlUnknown;
  }
}

}  // namespace

void TTableRestructure::Rebuild(const TTableDefinition& definition,
                                const TTextIndexParameters& parameters, bool no_backup) {
  TDataDirectory& work = AcquireWorkFolder();
  TDataSession& session = cursor_.Directory().Session();
  const auto release = [&] {
    if (&work != &cursor_.Directory()) session.CloseDatabase(&work);
  };
  const std::string temporary = StripDataExtension(work.UniqueTemporaryTableName());
  try {
    std::unique_ptr<TDataCursor> creator = TDataCursor::Create(work);
    creator->SetTableName(temporary);
    creator->SetOptions({.exclusive = true});
    creator->CreateTable(definition, TTextIndexSettings::Of(parameters), true);
    TDataTable& target = work.OpenTableByName(temporary, {.exclusive = true});
    bool completed = false;
    try {
      completed = CopyRecords(target);
      if (completed) FinishNewTable(target, definition.attributes.last_autoinc_value);
    } catch (...) {
      work.CloseTableObject(target);
      work.DeleteTable(temporary);
      throw;
    }
    work.CloseTableObject(target);
    if (completed) {
      ReplaceOldTable(work, temporary, no_backup);
    } else {
      work.DeleteTable(temporary);
    }
  } catch (...) {
    release();
    throw;
  }
  release();
}

void TTableRestructure::FinishNewTable(TDataTable& target, int32_t last_autoinc_value) {
  TDataFile& data = target.DataFile();
  data.SetLastAutoIncValue(std::max(data.LastAutoIncValue(), last_autoinc_value));
  data.SetLastRecordID(table_->DataFile().LastRecordID());
  target.WriteChanges({.force_data_header = true});
}

TDataDirectory& TTableRestructure::AcquireWorkFolder() {
  TDataDirectory& own = cursor_.Directory();
  if (own.InMemory() || TDataEngine::Instance().settings.create_temp_tables_in_database) return own;
  TDataSession& session = own.Session();
  return session.OpenDatabase({}, session.PrivateDirectory());
}

void TTableRestructure::ReplaceOldTable(TDataDirectory& work, const std::string& temporary,
                                        bool no_backup) {
  TDataDirectory& folder = cursor_.Directory();
  // The new table's writes have all ended: its journal goes before the move,
  // which would take it along, so that no kill can leave the new table
  // whole in the table's folder without the note of its replacement.
  TDataEngine::Instance().DeleteSharedFile(
      TableFileName(work.Folder(), temporary, TTableFileKind::kJournal), work.InMemory());
  // Next to the old table first: a failure up to here leaves it untouched.
  if (&work != &folder) MoveToTableFolder(work, temporary);
  cursor_.CloseCursor();
  table_ = nullptr;
  ReplaceTable(folder, cursor_.TableName(), temporary, no_backup);
}

void TTableRestructure::MoveToTableFolder(TDataDirectory& work, const std::string& temporary) {
  TDataDirectory& folder = cursor_.Directory();
  try {
    work.RenameTable(temporary, folder.Folder(), temporary);
    return;
  } catch (const ETESSILEngineError&) {
    // The work folder lies on another device: the files are copied.
  }
  try {
    for (const TTableFileKind kind :
         {TTableFileKind::kIndex, TTableFileKind::kBlob, TTableFileKind::kData}) {
      TEngineFile source;
      source.SetFileName(TableFileName(work.Folder(), temporary, kind));
      if (!source.Exists()) continue;
      source.Open();
      source.CopyToFile(TableFileName(folder.Folder(), temporary, kind), 0, 0, {});
      source.Close();
    }
  } catch (...) {
    folder.DeleteTable(temporary);
    work.DeleteTable(temporary);
    throw;
  }
  work.DeleteTable(temporary);
}

bool TTableRestructure::CopyRecords(TDataTable& target) {
  TDataFile& data = table_->DataFile();
  const uint32_t slots = data.NextRecordNumber() - 1;
  TRecordProgress progress(cursor_.Callbacks().progress,
                           cursor_.Directory().Session().ProgressStep(), slots);
  TRecordEditor editor(target, cursor_.DisplayName());
  const TRecordRules rules(target.DataFile(), cursor_.DisplayName());
  std::vector<uint8_t> old_record(data.RecordSize());
  std::vector<uint8_t> record(target.DataFile().RecordSize());
  TPendingBlobs blobs;
  for (uint32_t slot = 1; slot <= slots; ++slot) {
    data.ReadRecord(slot, old_record.data());
    if (old_record[kRecordStatusOffset] != kRecordDeleted) {
      if (!ConvertRecord(old_record.data(), target, record.data(), blobs)) return false;
      const TVerdict verdict = Verdict(rules, editor, record.data());
      if (verdict == TVerdict::kStop) return false;
      if (verdict == TVerdict::kInsert) {
        editor.Insert(record.data(), false, blobs.Values());
        // A field that became auto-increment goes on from the values it
        // brought along, never repeating one.
        rules.RaiseLastAutoIncrement(record.data(), target.DataFile());
      }
    }
    progress.Advance(slot);
  }
  progress.Finish();
  return true;
}

bool TTableRestructure::ConvertRecord(const uint8_t* old_record, TDataTable& target,
                                      uint8_t* record, TPendingBlobs& blobs) {
  std::fill_n(record, target.DataFile().RecordSize(), uint8_t{0});
  blobs.Clear();
  // A field the old table did not have starts with its default, as in a
  // new record: a NOT NULL column with a default can join a table of rows.
  for (const TFieldDefinition& to : target.DataFile().Fields()) {
    if (to.default_value.empty() || to.IsBlob() || to.IsPseudoField() ||
        table_->DataFile().FieldByNumber(to.field_number) != nullptr) {
      continue;
    }
    StoreFieldText(to, record, to.default_value, target.DataFile().LocaleID());
  }
  for (const TFieldDefinition& from : table_->DataFile().Fields()) {
    const TFieldDefinition* to = target.DataFile().FieldByNumber(from.field_number);
    if (to == nullptr) {
      if (!questions_->GoOn(TDataLossCause::dlFieldDeletion, from.name)) return false;
      continue;
    }
    if (IsFieldNull(from, old_record)) continue;
    if (!ConvertValue(from, old_record, *to, record, blobs) &&
        !questions_->GoOn(TDataLossCause::dlFieldConversion, from.name)) {
      return false;
    }
  }
  std::memcpy(record + kRecordIDOffset, old_record + kRecordIDOffset, sizeof(int32_t));
  return true;
}

bool TTableRestructure::ConvertValue(const TFieldDefinition& from, const uint8_t* old_record,
                                     const TFieldDefinition& to, uint8_t* record,
                                     TPendingBlobs& blobs) {
  if (from.IsBlob() || to.IsBlob()) {
    if (!to.IsBlob()) return false;
    if (from.IsBlob()) {
      blobs.Attach(to, record, StoredBlobValue(*table_, from, old_record, cursor_.DisplayName()));
    } else {
      const std::string text = FieldValueText(from, old_record).value_or(std::string());
      blobs.Attach(to, record, std::vector<uint8_t>(text.begin(), text.end()));
    }
    return true;
  }
  const std::span<const uint8_t> value = FieldBytes(from, old_record);
  std::vector<uint8_t> buffer(std::max<uint32_t>(from.stored_size, to.stored_size) +
                              kConvertedValueSize + kConversionSlack);
  std::copy(value.begin(), value.end(), buffer.begin());
  const bool converted = tessil::ConvertValue(ValueTypeOf(from), buffer, ValueTypeOf(to));
  if (converted) SetFieldBytes(to, record, std::span(buffer).first(to.stored_size));
  return converted && !CutShort(from, value, to);
}

TTableRestructure::TVerdict TTableRestructure::Verdict(const TRecordRules& rules,
                                                       TRecordEditor& editor,
                                                       const uint8_t* record) {
  try {
    rules.Check(record);
    editor.CheckDuplicates(record);
    return TVerdict::kInsert;
  } catch (const ETESSILEngineError& error) {
    // A record is left behind only when the callback agrees to it.
    if (!questions_->HasCallback()) throw;
    return questions_->GoOn(CauseOf(error.ErrorCode()), error.Message()) ? TVerdict::kSkip
                                                                         : TVerdict::kStop;
  }
}

}  // namespace tessil
