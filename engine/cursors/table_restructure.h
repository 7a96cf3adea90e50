// TTableRestructure: gives a table a new structure (AlterTable) in one of
// three ways, the least work that the change allows:
//  - rebuild, when a field, the field count, encryption, the password, the
//    locale, a page or block size or the full-text index changed: every
//    record is converted into a new table in the work folder; only once it
//    is complete do the old files become backups (or go, with no-backup or
//    in the in-memory database) and the new files take their place;
//  - reindex, when only primary or secondary indexes changed: the changed
//    indexes are emptied and filled again from the records, in the caches,
//    and written in one journaled write;
//  - otherwise only names, descriptions and attributes are stored.
// Whatever stops or fails before the end (the data-lost callback, a key
// violation nobody agreed to resolve, a full disk, a killed process) leaves
// the table as it was: a rebuild has not touched it, and a reindex's write
// has not happened or is undone from the journal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursors/table_operation_support.h"
#include "engine/storage/table_definition.h"

namespace tessil {

class TDataDirectory;
class TDataTable;
class TLocalCursor;
class TPendingBlobs;
class TRecordEditor;
class TRecordRules;

class TTableRestructure {
 public:
  // `cursor` is closed, exclusive and writable.
  explicit TTableRestructure(TLocalCursor& cursor) : cursor_(cursor) {}

  void Alter(TTableDefinition definition, const TTextIndexSettings& text, bool no_backup);

 private:
  enum class TChange { kNamesOnly, kReindex, kRebuild };

  TChange Decide(const TTableDefinition& definition, const TTextIndexParameters& parameters);
  bool NeedsRebuild(const TTableDefinition& definition, const TTextIndexParameters& parameters);
  bool IndexesChanged(const TTableDefinition& definition);
  void StoreNamesAndAttributes(const TTableDefinition& definition);
  void Reindex(const TTableDefinition& definition, bool no_backup);
  // Empties the indexes that go or change and installs the new
  // definitions; returns the indexes to fill.
  std::vector<uint8_t> RedefineIndexes(const TTableDefinition& definition);

  // --- rebuild (table_restructure_rebuild.cpp) ---
  void Rebuild(const TTableDefinition& definition, const TTextIndexParameters& parameters,
               bool no_backup);
  TDataDirectory& AcquireWorkFolder();
  // Gives the copied table the last AutoInc value asked for (when larger)
  // and the old table's last RecordID, and writes it.
  void FinishNewTable(TDataTable& target, int32_t last_autoinc_value);
  // Copies every record into `target`; false when stopped.
  bool CopyRecords(TDataTable& target);
  // Converts `old_record` into `record` of `target` with its BLOB values in
  // `blobs`; false when the data-lost callback stopped the copy.
  bool ConvertRecord(const uint8_t* old_record, TDataTable& target, uint8_t* record,
                     TPendingBlobs& blobs);
  bool ConvertValue(const TFieldDefinition& from, const uint8_t* old_record,
                    const TFieldDefinition& to, uint8_t* record, TPendingBlobs& blobs);
  // Whether the converted record goes in (its rules and unique keys hold),
  // is left behind (the data-lost callback agreed) or stops the copy.
  enum class TVerdict { kInsert, kSkip, kStop };
  TVerdict Verdict(const TRecordRules& rules, TRecordEditor& editor, const uint8_t* record);
  // Puts the complete new table `temporary` of `work` in the old one's
  // place, the old files becoming backups or going.
  void ReplaceOldTable(TDataDirectory& work, const std::string& temporary, bool no_backup);
  // Moves (or, across devices, copies) the new table into the table's folder.
  void MoveToTableFolder(TDataDirectory& work, const std::string& temporary);

  TLocalCursor& cursor_;
  TDataTable* table_ = nullptr;
  std::unique_ptr<TDataLossQuestions> questions_;
};

}  // namespace tessil
