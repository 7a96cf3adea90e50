// TBackupFuzzFolder: the database folder the backup fuzzer restores into.
//
// It lives in a temporary folder of its own (under /dev/shm when there is
// one, so that each input costs no disk writes) with two tables: "clear",
// the table fuzzer's seed table (a field of every type, six indexes, BLOB
// values), and "plain", a table without BLOB fields. Their files are kept
// as they were made; Reset puts them back after a restore changed them.
// The folder and its session go with the object.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_session.h"
#include "engine/tables/data_directory.h"
#include "fuzz/fuzz_files.h"

namespace tessil {

class TBackupFuzzFolder {
 public:
  // Raises what making the tables raises.
  TBackupFuzzFolder();
  ~TBackupFuzzFolder();
  TBackupFuzzFolder(const TBackupFuzzFolder&) = delete;
  TBackupFuzzFolder& operator=(const TBackupFuzzFolder&) = delete;

  TDataDirectory& Database() { return *database_; }
  // A path in the folder that holds no table file.
  std::string BackupPath() const { return (path_ / "input.bak").string(); }
  // The folder's files by name with their bytes, but for the lock file, the
  // journals and the backup file.
  std::map<std::string, std::string> Snapshot() const;
  // Writes the bytes of a backup of both tables at compression `level`.
  std::string Backup(uint8_t level);
  // Puts the tables' files back as they were made and removes any other file
  // but the lock file.
  void Reset();

 private:
  std::filesystem::path path_;
  std::unique_ptr<TDataSession> session_;
  TDataDirectory* database_ = nullptr;
  std::map<std::string, std::string> original_;
};

}  // namespace tessil
