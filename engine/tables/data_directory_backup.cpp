// TDataDirectory: backing up and restoring the folder's tables. The work
// is done by TDatabaseBackup and TDatabaseRestore; here the transaction is
// committed first, the start, end and failure are logged, and no error
// reaches the caller.
#include <cctype>
#include <functional>

#include "engine/core/data_session.h"
#include "engine/tables/backup_file_reader.h"
#include "engine/tables/data_directory.h"
#include "engine/tables/database_backup.h"
#include "engine/tables/database_restore.h"

namespace tessil {
namespace {

// Runs `work`, logging "<Kind> of database <name> started at ...", then
// "completed at ..." or "Error during <kind> of database <name> - ...";
// false after an error.
bool RunLogged(const TBackupReporter& reporter, const std::string& kind,
               const std::string& database, const std::function<void()>& work) {
  std::string lower = kind;
  lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
  try {
    work();
  } catch (const std::exception& error) {
    reporter.Log("Error during " + lower + " of database " + database + " - " + error.what());
    return false;
  }
  reporter.Log(kind + " of database " + database + " completed at " +
               BackupDateTimeText(BackupDateTimeNow()));
  return true;
}

void LogStart(const TBackupReporter& reporter, const std::string& kind,
              const std::string& database) {
  reporter.Log(kind + " of database " + database + " started at " +
               BackupDateTimeText(BackupDateTimeNow()));
}

}  // namespace

bool TDataDirectory::BackupDatabase(const std::string& file_name, const std::string& description,
                                    const std::vector<std::string>& tables, uint8_t level) {
  const TBackupReporter reporter(backup_callbacks_, session_.ProgressStep());
  const std::string database = DatabaseDisplayName();
  return RunLogged(reporter, "Backup", database, [&] {
    CommitActiveTransaction();
    LogStart(reporter, "Backup", database);
    TDatabaseBackup(*this, reporter).Write(file_name, description, tables, level);
  });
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
  return RunLogged(reporter, "Restore", database, [&] {
    CommitActiveTransaction();
    // Tables kept open without users would keep their files from being
    // replaced.
    CloseIdleTables();
    LogStart(reporter, "Restore", database);
    TDatabaseRestore(*this, reporter).Read(file_name, tables);
  });
}

}  // namespace tessil
