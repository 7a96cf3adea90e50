// TDataDirectory: backing up and restoring the folder's tables. The work
// is done by TDatabaseBackup and TDatabaseRestore; here the transaction is
// committed first, the start, end and failure are logged, and no error
// reaches the caller.
#include "engine/core/data_session.h"
#include "engine/tables/backup_file_reader.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/database_backup.h"
#include "engine/tables/database_restore.h"

namespace tessil {

bool TDataDirectory::BackupDatabase(const std::string& file_name, const std::string& description,
                                    const std::vector<std::string>& tables, uint8_t level) {
  const TBackupReporter reporter(backup_callbacks_, session_.ProgressStep());
  const std::string database = DatabaseDisplayName();
  try {
    CommitActiveTransaction();
    reporter.Log("Backup of database " + database + " started at " +
                 BackupDateTimeText(BackupDateTimeNow()));
    TDatabaseBackup(*this, reporter).Write(file_name, description, tables, level);
  } catch (const std::exception& error) {
    reporter.Log("Error during backup of database " + database + " - " + error.what());
    return false;
  }
  reporter.Log("Backup of database " + database + " completed at " +
               BackupDateTimeText(BackupDateTimeNow()));
  return true;
}

std::optional<TBackupHeader> TDataDirectory::GetBackupInfo(const std::string& file_name) const {
  try {
    TEngineFile file;
    file.SetFileName(file_name);
    file.Options().read_only = true;
    file.Open();
    return TBackupFileReader(file, file_name).ReadHeader();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool TDataDirectory::RestoreDatabase(const std::string& file_name,
                                     const std::vector<std::string>& tables) {
  const TBackupReporter reporter(backup_callbacks_, session_.ProgressStep());
  const std::string database = DatabaseDisplayName();
  try {
    CommitActiveTransaction();
    // Tables kept open without users would keep their files from being
    // replaced.
    CloseIdleTables();
    reporter.Log("Restore of database " + database + " started at " +
                 BackupDateTimeText(BackupDateTimeNow()));
    TDatabaseRestore(*this, reporter).Read(file_name, tables);
  } catch (const std::exception& error) {
    reporter.Log("Error during restore of database " + database + " - " + error.what());
    return false;
  }
  reporter.Log("Restore of database " + database + " completed at " +
               BackupDateTimeText(BackupDateTimeNow()));
  return true;
}

}  // namespace tessil
