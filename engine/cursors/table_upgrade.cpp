/*
 * Upgrades a table written in an older format version by building a complete replacement beside it
 * under a unique temporary name, then swapping the files. Run drives the order: WriteNewTable
 * reads the older header through TOlderTableReader, derives the new definition, creates the
 * temporary table, and copies the records and the raw BLOB bytes. Then ReplaceOlderFiles puts the
 * temporary files in place of the older ones. Finally a repairing TTableVerify builds every index,
 * since no index pages are copied. cursor_, log_, name_ and temporary_ are shared by every step,
 * and temporary_ must be set before the table is created.
 */
#include "engine/cursors/table_upgrade.h"

#include <algorithm>
#include <array>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_operation_support.h"
#include "engine/cursors/table_replacement.h"
#include "engine/cursors/table_upgrade_layout.h"
#include "engine/cursors/table_upgrade_reader.h"
#include "engine/cursors/table_verify.h"
#include "engine/index/index_layout.h"
#include "engine/tables/data_directory.h"

namespace tessil {
namespace {

// Indexed by format version, so it must hold exactly kCurrentFormatVersion + 1 texts, which the
// array type enforces; the last entry names the current version.
constexpr std::array<const char*, kCurrentFormatVersion + 1> kVersionTexts = {
    "1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
const std::string kCurrentVersionText = kVersionTexts[kCurrentFormatVersion];
constexpr size_t kCopyChunk = 1 << 20;

}  // namespace

// The log is built with the same flag TTableVerify passes when it is not verify-only, so the
// upgrade logs as a repair does.
TTableUpgrade::TTableUpgrade(TLocalCursor& cursor)
    : cursor_(cursor), log_(cursor.Callbacks(), true), name_(cursor.DisplayName()) {}

// For example, Upgraded("BLOB header of T") gives "BLOB header of T upgraded to latest table
// version " followed by the current version text.
std::string TTableUpgrade::Upgraded(const std::string& what) const {
  return what + " upgraded to latest table version " + kCurrentVersionText;
}

// Only a version strictly below the current one proceeds; an equal or higher version logs its
// reason and returns false.
bool TTableUpgrade::NeedsUpgrade(uint8_t version) {
  if (version == kCurrentFormatVersion) {
    log_.Line(name_ + " is already at the highest table version of " + kCurrentVersionText +
              ", upgrade aborted");
    return false;
  }
  if (version > kCurrentFormatVersion) {
    log_.Line(name_ +
              " is already at a higher table version then the current engine version, upgrade "
              "aborted");
    return false;
  }
  return true;
}

// A false from WriteNewTable means nothing was written, so neither the replacement nor the verify
// runs. The verify forces an index rebuild because the new table gets only index definitions,
// never index pages, and it adopts BLOB owners so that each chain gets its record's change number.
void TTableUpgrade::Run() {
  if (!WriteNewTable()) return;
  ReplaceOlderFiles();
  TTableVerify(cursor_,
               {.verify_only = false, .adopt_blob_owners = true, .force_index_rebuild = true})
      .Run();
  log_.Line("Upgrade of table " + name_ + " to version " + kCurrentVersionText + " completed at " +
            TVerifyLog::Now());
}

bool TTableUpgrade::WriteNewTable() {
  TDataDirectory& folder = cursor_.Directory();
  TRawTableFile data(folder, cursor_.TableName(), TTableFileKind::kData);
  data.Open(false);
  // The reader indexes header_ up to the last byte of the older header, so a shorter file is
  // refused here before any byte is read.
  if (data.Size() < int64_t(older_layout::kHeaderSize))
    TDataEngine::Instance().RaiseError(TESSIL_HEADERCORRUPT, {.table = name_});
  TOlderTableReader reader(data, data.Read(0, older_layout::kHeaderSize, nullptr), name_);
  if (!NeedsUpgrade(reader.Version())) return false;
  log_.Line("Upgrade of table " + name_ + " to version " + kCurrentVersionText + " started at " +
            TVerifyLog::Now());
  // Checked only after the version test, so an encrypted table that is already current is not
  // refused. RaiseError does not return, as the reader's [[noreturn]] RaiseCorrupt wraps it.
  if (reader.Encrypted()) {
    log_.Line(name_ + " is an encrypted table of an older version, upgrade aborted");
    TDataEngine::Instance().RaiseError(TESSIL_OLDVERSION, {.table = name_});
  }
  TTableDefinition definition = NewDefinition(reader);
  // Both the block size and the BLOB test are taken before the definition is moved into
  // CreateNewTable.
  const uint32_t block_size = definition.attributes.blob_block_size;
  const bool has_blobs = std::any_of(definition.fields.begin(), definition.fields.end(),
                                     [](const auto& field) { return field.IsBlob(); });
  temporary_ = folder.UniqueTemporaryTableName();
  CreateNewTable(std::move(definition));
  CopyRecords(reader);
  if (has_blobs) CopyBlobBlocks(block_size);
  return true;
}

TTableDefinition TTableUpgrade::NewDefinition(TOlderTableReader& reader) {
  log_.NamedStep("Upgrading field definitions for " + name_, 0);
  // ReadFields must run before Fields() is read, since it fills the field list and lays the fields
  // out.
  reader.ReadFields([this](const std::string& old_name, const std::string& new_name) {
    log_.Line("Field name '" + old_name + "' is a reserved field name and has been changed to '" +
              new_name + "'");
  });
  TTableDefinition definition;
  definition.fields = reader.Fields();
  definition.attributes = reader.Attributes();
  log_.NamedStep("Upgrading field definitions for " + name_, 100);
  log_.Line(Upgraded("Field definitions of " + name_));
  log_.NamedStep("Upgrading index definitions for " + name_, 0);
  ReadIndexes(definition);
  log_.NamedStep("Upgrading index definitions for " + name_, 100);
  return definition;
}

// With no index file, or one shorter than its header, the definition keeps whatever index list it
// already had.
void TTableUpgrade::ReadIndexes(TTableDefinition& definition) {
  TRawTableFile file(cursor_.Directory(), cursor_.TableName(), TTableFileKind::kIndex);
  if (!file.Exists()) return;
  file.Open(false);
  if (file.Size() < int64_t(index_header::kIndexFileHeaderSize)) return;
  const std::vector<uint8_t> header = file.Read(0, kFileHeaderSize, nullptr);
  const std::vector<uint8_t> area =
      file.Read(index_header::kDefinitionsAt, index_header::kDefinitionAreaSize, nullptr);
  const auto definition_at = [&](uint8_t slot) {
    return TIndexDefinition::Decode(
        std::span(area).subspan(size_t(slot) * kIndexDefinitionSize, kIndexDefinitionSize));
  };
  // Slot 0 is the primary index and slots 1 to the secondary count follow, so a count of 2 yields
  // three definitions. The count is capped so a damaged header cannot reach past the definition
  // area.
  const uint8_t secondary =
      std::min(header[index_header::kSecondaryIndexCountAt], kMaxSecondaryIndexes);
  definition.indexes.clear();
  for (uint8_t slot = 0; slot <= secondary; ++slot)
    definition.indexes.push_back(definition_at(slot));
  definition.full_text = definition_at(kFullTextIndex);
}

// The definition is taken by value so that the retry can strip its indexes. A failure of the
// second CreateTable propagates out of the upgrade.
void TTableUpgrade::CreateNewTable(TTableDefinition definition) {
  std::unique_ptr<TDataCursor> creator = TDataCursor::Create(cursor_.Directory());
  creator->SetTableName(temporary_);
  creator->SetOptions({.exclusive = true});
  try {
    creator->CreateTable(definition, {}, true);
  } catch (const ETESSILEngineError& error) {
    // The fields decide: indexes that do not fit them are left behind.
    log_.Line("Index definitions of " + name_ + " cannot be upgraded (" + error.Message() +
              "), the primary index is on RecordID");
    // One default index definition, which the log line reports as the primary index on RecordID,
    // and no full-text index.
    definition.indexes = {TIndexDefinition{}};
    definition.full_text = {};
    creator->CreateTable(definition, {}, true);
  }
  log_.Line(Upgraded("Index definitions of " + name_));
}

void TTableUpgrade::CopyRecords(TOlderTableReader& reader) {
  TDataDirectory& folder = cursor_.Directory();
  // Any failure abandons the pending writes and closes the table before rethrowing, so a
  // half-copied table is not flushed.
  TDataTable& table = folder.OpenTableByName(temporary_, {.exclusive = true});
  try {
    TDataFile& data = table.DataFile();
    const std::string step = "Upgrading records for " + name_;
    TRecordProgress progress([&](int percent) { log_.NamedStep(step, percent); },
                             folder.Session().ProgressStep(), reader.SlotCount());
    // Sized to the new table's record, which ReadRecord fills. Deleted slots are skipped, so
    // copied may be below the slot count.
    std::vector<uint8_t> record(data.RecordSize());
    uint32_t copied = 0;
    for (uint32_t slot = 1; slot <= reader.SlotCount(); ++slot) {
      if (reader.ReadRecord(slot, record)) {
        data.InsertRecord(record.data());
        ++copied;
      }
      progress.Advance(slot);
    }
    progress.Finish();
    // Taking the maximum keeps the older counters, so RecordIDs and auto-increment values already
    // given out are not given again.
    data.SetLastRecordID(std::max(data.LastRecordID(), reader.LastRecordID()));
    data.SetLastAutoIncValue(std::max(data.LastAutoIncValue(), reader.LastAutoIncValue()));
    table.WriteChanges({.force_data_header = true});
    log_.Line(std::to_string(copied) + " records of " + Upgraded(name_));
  } catch (...) {
    table.AbandonWrite();
    folder.CloseTableObject(table);
    throw;
  }
  folder.CloseTableObject(table);
}

// Copies the older BLOB file byte for byte after its header. Only the header's format version and
// signature are rewritten, so block offsets in the records stay valid.
void TTableUpgrade::CopyBlobBlocks(uint32_t block_size) {
  TDataDirectory& folder = cursor_.Directory();
  TRawTableFile older(folder, cursor_.TableName(), TTableFileKind::kBlob);
  if (!older.Exists()) return;
  older.Open(false);
  TRawTableFile current(folder, temporary_, TTableFileKind::kBlob);
  current.Open(true);
  const auto size = uint64_t(std::max<int64_t>(older.Size(), 0));
  if (size < kFileHeaderSize) return;
  std::vector<uint8_t> header = older.Read(0, kFileHeaderSize, nullptr);
  header[kFormatVersionAt] = kCurrentFormatVersion;
  const TDigest& signature = TDataEngine::Instance().SignatureDigest();
  std::copy(signature.begin(), signature.end(), header.begin() + kSignatureAt);
  current.Write(0, std::move(header), nullptr);
  log_.Line(Upgraded("BLOB header of " + name_));
  const std::string step = "Upgrading BLOB blocks for " + name_;
  // Progress is logged at each chunk's start. For example, two full chunks of blocks log 0 and 50
  // before the final 100.
  for (uint64_t at = kFileHeaderSize; at < size; at += kCopyChunk) {
    current.Write(at, older.Read(at, size_t(std::min<uint64_t>(kCopyChunk, size - at)), nullptr),
                  nullptr);
    log_.NamedStep(step, int((at - kFileHeaderSize) * 100 / (size - kFileHeaderSize)));
  }
  log_.NamedStep(step, 100);
  // The block count assumes the bytes after the header are whole blocks of block_size.
  log_.Line(std::to_string((size - kFileHeaderSize) / block_size) + " BLOB blocks of " +
            Upgraded(name_));
}

void TTableUpgrade::ReplaceOlderFiles() {
  TDataDirectory& folder = cursor_.Directory();
  // The older table may lack an index file, which deleting a table expects.
  TRawTableFile index(folder, cursor_.TableName(), TTableFileKind::kIndex);
  // Removing the temporary table's journal ensures that only data, index and BLOB files are moved
  // over the older ones.
  if (!index.Exists()) index.Create();
  TDataEngine::Instance().DeleteSharedFile(
      TableFileName(folder.Folder(), temporary_, TTableFileKind::kJournal), folder.InMemory());
  // The older files go without backups: the upgraded table holds all they did.
  ReplaceTable(folder, cursor_.TableName(), temporary_, true);
}

}  // namespace tessil
