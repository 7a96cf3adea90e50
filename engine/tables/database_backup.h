// TDatabaseBackup: writes chosen tables of a database folder into one
// backup file (see backup_format.h), holding every other writer of the
// folder off for its whole length so that the tables are consistent with
// each other; readers go on.
//
// Steps: take every transaction byte of the folder's lock file (so no
// process writes any of its tables), write the header, then each table's
// data, index and BLOB files as they are on disk, raw or compressed, then
// the trailer; give the bytes back. The file is written under a temporary
// name and takes the given one only once it is complete, so a failed
// backup leaves neither a partial file nor the loss of an older backup of
// that name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables/backup_file_writer.h"
#include "engine/tables/backup_reporter.h"

namespace tessil {

class TDataDirectory;
class TDataTable;
class TBufferedFile;

class TDatabaseBackup {
 public:
  TDatabaseBackup(TDataDirectory& folder, const TBackupReporter& reporter)
      : folder_(folder), reporter_(reporter) {}

  // Backs up `tables` (names as given, with or without the data extension)
  // into `file_name` with compression `level` (0 to 9). Raises 10229
  // (TESSIL_TRANSLOCK) when another process's writes keep the transaction
  // bytes past their retries, and what opening the tables and writing the
  // file raise.
  void Write(const std::string& file_name, const std::string& description,
             const std::vector<std::string>& tables, uint8_t level);

 private:
  void WriteFile(TEngineFile& file, const std::string& description,
                 const std::vector<std::string>& tables, uint8_t level);
  void WriteTable(TBackupFileWriter& writer, const std::string& name, uint8_t level);
  // A table file's size and copy; `kind` names it in the log (" (data) ").
  void WriteTableFile(TBackupFileWriter& writer, TBufferedFile& source, const std::string& name,
                      const char* kind, uint8_t level);

  TDataDirectory& folder_;
  const TBackupReporter& reporter_;
};

}  // namespace tessil
