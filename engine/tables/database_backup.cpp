/*
 * Writes a database backup: a file holding a header (the current time, the description and the
 * table list), then for each table its data file, its index file and, when it has BLOB fields, its
 * BLOB file, then a trailer. Each table file is stored as its name without the folder, its size
 * and its contents, and the data file's name is followed by the BLOB field count. The backup is
 * built under a temporary name while the folder's locks are held through TFolderWritersHeld. Only
 * when it is complete does it replace any file already at the target name.
 */
#include "engine/tables/database_backup.h"

#include "engine/tables/data_directory.h"
#include "engine/tables/folder_lock_guards.h"
#include "engine/tables/table_file_names.h"

namespace tessil {
namespace {

// When the path has no '/', find_last_of returns npos and npos + 1 wraps to 0, so the whole path
// is kept: "db/orders.dat" gives "orders.dat", while "orders.dat" stays as it is.
std::string WithoutFolder(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// The complete backup `file` takes the name `file_name`, whose older file
// goes only now.
void ReplaceFile(TEngineFile& file, const std::string& file_name) {
  // The older backup is deleted only once the new one is complete, so a failed run leaves the
  // previous backup in place.
  TEngineFile older;
  older.SetFileName(file_name);
  if (older.Exists()) older.Delete();
  file.Rename(file_name);
}

}  // namespace

void TDatabaseBackup::Write(const std::string& file_name, const std::string& description,
                            const std::vector<std::string>& tables, uint8_t level) {
  TFolderWritersHeld writers_held(folder_.Locks());
  TEngineFile file;
  // A partial backup is written to the name with "~" appended and never to the target name itself.
  file.SetFileName(file_name + "~");
  file.CreateNew();
  reporter_.Log("Backup file " + file_name + " created");
  try {
    WriteFile(file, description, tables, level);
    file.Flush();
    file.Close();
    ReplaceFile(file, file_name);
  } catch (...) {
    file.Close();
    try {
      file.Delete();
    } catch (const std::exception&) {
      // Nothing more to give back: the error that stopped the backup counts.
    }
    throw;
  }
}

void TDatabaseBackup::WriteFile(TEngineFile& file, const std::string& description,
                                const std::vector<std::string>& tables, uint8_t level) {
  TBackupFileWriter writer(file);
  writer.WriteHeader({BackupDateTimeNow(), description, tables});
  for (const std::string& name : tables)
    WriteTable(writer, name, level);
  writer.WriteTrailer();
}

void TDatabaseBackup::WriteTable(TBackupFileWriter& writer, const std::string& name,
                                 uint8_t level) {
  const std::string shown = StripDataExtension(name);
  reporter_.Log("Starting backup of table " + shown);
  // Every table opened here is closed again through CloseTableObject, on both the success path and
  // the error path.
  TDataTable& table = folder_.OpenTableByName(name, {});
  try {
    TDataFile& data = table.DataFile();
    const uint16_t blob_fields = data.BlobFieldCount();
    writer.WriteShortString(WithoutFolder(data.FileName()));
    // The BLOB field count goes right after the data file name, because it tells whether a BLOB
    // file section follows the index section.
    writer.WriteInt32(blob_fields);
    WriteTableFile(writer, data, shown, " (data) ", level);
    writer.WriteShortString(WithoutFolder(table.IndexFile().FileName()));
    WriteTableFile(writer, table.IndexFile(), shown, " (index) ", level);
    if (blob_fields > 0) {  // Invariant: the BLOB file is open
      writer.WriteShortString(WithoutFolder(table.BlobFile()->FileName()));
      WriteTableFile(writer, *table.BlobFile(), shown, " (BLOBs) ", level);
    }
  } catch (...) {
    folder_.CloseTableObject(table);
    throw;
  }
  folder_.CloseTableObject(table);
  reporter_.Log("Backup of table " + shown + " completed");
}

void TDatabaseBackup::WriteTableFile(TBackupFileWriter& writer, TBufferedFile& source,
                                     const std::string& name, const char* kind, uint8_t level) {
  const int64_t size = source.Size();
  // The size is written ahead of the contents so that each file's bytes can be told apart in the
  // stream.
  writer.WriteInt64(size);
  reporter_.Log("Backing up table " + name + kind + std::to_string(size) + " bytes");
  source.AppendToStream(writer.File(), level, reporter_.ProgressStep(),
                        reporter_.ProgressOf(source.FileName()));
}

}  // namespace tessil
