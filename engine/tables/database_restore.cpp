/*
 * Restores chosen tables from a backup file into a folder. Read holds the folder's writers off,
 * opens the backup, then holds every user off and checks the trailer and header. StageSections,
 * ChosenName, ReadTableFile and CopyOrSkip then read each section's file names and sizes in stream
 * order, extracting the files of chosen tables into staging files recorded in staged_ and skipping
 * the rest. ClaimTargets opens every target before ReplaceTargets overwrites any of them.
 * RemoveStagingFiles, which the destructor also runs, closes the claims and deletes the staged
 * copies whether Read succeeds or throws.
 */
#include "engine/tables/database_restore.h"

#include <strings.h>

#include "engine/tables/data_directory.h"
#include "engine/tables/folder_lock_guards.h"
#include "engine/tables/table_file_names.h"

namespace tessil {
namespace {

// Beside the target, under a name no table file has.
constexpr std::string_view kStagingSuffix = ".restoring";

// Letter case is ignored, so "Orders" and "ORDERS" compare equal.
bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// How the log names a kind of table file.
const char* KindText(TTableFileKind kind) {
  // Index files and any other kind share the default text; only data and BLOB files are named
  // apart.
  switch (kind) {
    case TTableFileKind::kData:
      return " (data) ";
    case TTableFileKind::kBlob:
      return " (BLOBs) ";
    default:
      return " (indexes) ";
  }
}

}  // namespace

// Runs the cleanup on every path, so a Read that throws after staging still removes its staged
// copies and closes any claimed targets.
TDatabaseRestore::~TDatabaseRestore() {
  RemoveStagingFiles();
}

// Plain concatenation: the result names a file inside the folder only when Folder() ends with a
// path delimiter.
std::string TDatabaseRestore::FolderPath(const std::string& name) const {
  return folder_.Folder() + name;
}

void TDatabaseRestore::Read(const std::string& file_name, const std::vector<std::string>& tables) {
  // The writers are held before the backup is opened, and every user only once the open has
  // succeeded and been logged; the two guards give the locks back in reverse order when Read
  // returns or throws.
  TFolderWritersHeld writers_held(folder_.Locks());
  TEngineFile file;
  file.SetFileName(file_name);
  file.Options().read_only = true;
  file.Open();
  reporter_.Log("Backup file " + file_name + " read");
  TFolderUsersHeld users_held(folder_.Locks());
  TBackupFileReader reader(file, file_name);
  // The trailer is checked before the header is read, so a file that fails its digest fails before
  // anything is staged.
  reader.CheckTrailer();
  const TBackupHeader header = reader.ReadHeader();
  // The header's table count sets how many sections are walked, whatever `tables` asks for; a
  // listed name the backup does not hold is quietly not restored.
  StageSections(reader, header.table_names.size(), tables);
  // The backup is closed before the targets are claimed, so only the targets and staging files are
  // open during replacement.
  file.Close();
  // Every claim comes before any replacement: if one target is in use, the throw leaves all table
  // files untouched and the destructor removes the staging files.
  ClaimTargets();
  ReplaceTargets();
  RemoveStagingFiles();
}

void TDatabaseRestore::StageSections(TBackupFileReader& reader, size_t count,
                                     const std::vector<std::string>& tables) {
  // Each section is read strictly in stream order: data file name, BLOB field count, data file,
  // index file, then a BLOB file only when the count is nonzero.
  for (size_t section = 0; section < count; ++section) {
    const std::string data_name = reader.ReadFileName();
    const std::string base = StripDataExtension(data_name);
    // The stored name must equal what TableFileName rebuilds from its base; a stored "Orders" with
    // no data extension strips to "Orders", rebuilds as "Orders" plus the extension, and is
    // rejected.
    if (!SameName(TableFileName({}, base, TTableFileKind::kData), data_name)) {
      reader.RaiseDamaged();
    }
    const uint32_t blob_fields = reader.ReadBlobFieldCount();
    // The name is chosen before any copying, so a table not asked for, or already staged, has
    // every one of its files skipped while the stream still moves past them.
    const std::string table = ChosenName(data_name, tables);
    if (!table.empty()) reporter_.Log("Starting restore of table " + table);
    CopyOrSkip(reader, table, data_name, TTableFileKind::kData);
    ReadTableFile(reader, table, base, TTableFileKind::kIndex);
    if (blob_fields > 0) ReadTableFile(reader, table, base, TTableFileKind::kBlob);
  }
  reader.RequireEnd();
}

std::string TDatabaseRestore::ChosenName(const std::string& data_name,
                                         const std::vector<std::string>& tables) const {
  const std::string stored = StripDataExtension(data_name);
  for (const TStagedFile& staged : staged_) {
    // A table listed twice in the backup is restored from its first section.
    if (SameName(StripDataExtension(staged.table), stored)) return {};
  }
  // Returns the name as the caller spelled it rather than as stored, so the log shows the caller's
  // spelling; when a name is listed twice, the first match wins.
  for (const std::string& name : tables) {
    if (SameName(StripDataExtension(name), stored)) return name;
  }
  return {};
}

void TDatabaseRestore::ReadTableFile(TBackupFileReader& reader, const std::string& table,
                                     const std::string& base, TTableFileKind kind) {
  const std::string name = reader.ReadFileName();
  // A section whose index or BLOB file does not belong to the section's base is rejected as
  // damaged.
  if (!SameName(TableFileName({}, base, kind), name)) reader.RaiseDamaged();
  CopyOrSkip(reader, table, name, kind);
}

void TDatabaseRestore::CopyOrSkip(TBackupFileReader& reader, const std::string& table,
                                  const std::string& name, TTableFileKind kind) {
  // The size is read even for a skipped file, because skipping needs it to move past the copy.
  const uint64_t size = reader.ReadFileSize();
  if (table.empty()) {
    reader.File().SkipInStream(reader.File(), size);
  } else {
    StageFile(reader, table, name, size, kind);
  }
  // The reader's position is checked after every file, whether staged or skipped.
  reader.RequireInside();
}

void TDatabaseRestore::StageFile(TBackupFileReader& reader, const std::string& table,
                                 const std::string& name, uint64_t size, TTableFileKind kind) {
  reporter_.Log("Restoring table " + table + KindText(kind) + std::to_string(size) + " bytes");
  // The staging path is the target path plus the suffix, so it lies beside the target in the same
  // folder.
  TStagedFile staged{table, FolderPath(name), FolderPath(name) + std::string(kStagingSuffix), {}};
  TEngineFile staging;
  staging.SetFileName(staged.staging);
  staging.SetInMemory(folder_.InMemory());
  staging.CreateNew();
  // Recorded once the file is created and before extraction, so an extraction that throws still
  // leaves an entry and the partial file is deleted.
  staged_.push_back(std::move(staged));
  staging.ExtractFromStream(reader.File(), size, reporter_.ProgressStep(),
                            reporter_.ProgressOf(name));
  staging.Close();
}

void TDatabaseRestore::ClaimTargets() {
  for (TStagedFile& staged : staged_) {
    // Each target is opened exclusively and created when missing, and the handle is kept so the
    // file stays held until ReplaceTargets writes it; if one Open throws, the earlier claims stay
    // open until RemoveStagingFiles closes them.
    staged.claim = std::make_unique<TEngineFile>();
    staged.claim->SetFileName(staged.target);
    staged.claim->SetInMemory(folder_.InMemory());
    staged.claim->Options().exclusive = true;
    staged.claim->Options().create_missing = true;
    staged.claim->Open();
  }
}

void TDatabaseRestore::ReplaceTargets() {
  const std::string* last_table = nullptr;
  for (TStagedFile& staged : staged_) {
    // A table's files sit next to each other in staged_, so a change of table means the previous
    // table is done; the last table is logged after the loop.
    if (last_table != nullptr && *last_table != staged.table) {
      reporter_.Log("Restore of table " + *last_table + " completed");
    }
    // The target is rewritten through the handle it was claimed with, so it is never released
    // between the claim and the write.
    TEngineFile& target = *staged.claim;
    target.Seek(TSeekOrigin::kBegin, 0);
    target.WriteBytes(nullptr, 0);  // empties it
    target.CopyFromFile(staged.staging, 0, {});
    target.Flush();
    target.Close();
    // This pointer into staged_ stays valid because the vector is not resized during the loop.
    last_table = &staged.table;
  }
  if (last_table != nullptr) reporter_.Log("Restore of table " + *last_table + " completed");
}

void TDatabaseRestore::RemoveStagingFiles() {
  for (TStagedFile& staged : staged_) {
    // On the success path ReplaceTargets has already closed these claims.
    if (staged.claim) staged.claim->Close();
    TEngineFile staging;
    staging.SetFileName(staged.staging);
    staging.SetInMemory(folder_.InMemory());
    try {
      // Errors are swallowed so that every remaining staging file is still tried and the
      // destructor does not throw.
      if (staging.Exists()) staging.Delete();
    } catch (const std::exception&) {
      // A staging file left behind is replaced by the next restore.
    }
  }
  // Cleared so that the destructor, after a successful Read, finds nothing left to do.
  staged_.clear();
}

}  // namespace tessil
