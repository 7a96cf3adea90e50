// TDatabaseRestore: puts chosen tables of a backup file (see
// backup_format.h) back into a database folder, holding every other user
// of the folder off (readers too) for its whole length.
//
// Steps, under every transaction byte and every table region of the
// folder's lock file:
//  1. Check: the trailer's digest when the file has one, then the header.
//  2. Stage: walk every section; a chosen table's files are extracted into
//     staging files beside their targets and must come out at their stored
//     sizes, the others are skipped; the walk must end where the sections
//     end. A damaged or foreign file fails here, the folder unchanged.
//  3. Claim every target file exclusively (11013 when some process has one
//     open), so that nothing is replaced unless everything can be.
//  4. Replace: each target takes its staged bytes in place.
// The staging files go on every path. Files keep the names they had when
// backed up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/engine_file.h"
#include "engine/tables/backup_file_reader.h"
#include "engine/tables/backup_reporter.h"
#include "engine/tables/table_file_names.h"

namespace tessil {

class TDataDirectory;

class TDatabaseRestore {
 public:
  TDatabaseRestore(TDataDirectory& folder, const TBackupReporter& reporter)
      : folder_(folder), reporter_(reporter) {}
  ~TDatabaseRestore();
  TDatabaseRestore(const TDatabaseRestore&) = delete;
  TDatabaseRestore& operator=(const TDatabaseRestore&) = delete;

  // Restores the tables of `tables` (names with or without the data extension,
  // letter case aside) that `file_name` holds. Raises 12036
  // (TESSIL_BADSIGNATURE) for a foreign or damaged file, 9217 naming it
  // for a copy it cuts short, 15002 for a damaged compressed copy, 10229 when other users keep the
  // folder's locks past their retries, 11013 when a target file is in use, and what reading and
  // writing the files raise.
  void Read(const std::string& file_name, const std::vector<std::string>& tables);

 private:
  // A table file extracted from the backup, waiting to replace its target.
  struct TStagedFile {
    std::string table;
    std::string target;   // the path of the table file
    std::string staging;  // the path of the staged copy
    std::unique_ptr<TEngineFile> claim;
  };

  void StageSections(TBackupFileReader& reader, size_t count,
                     const std::vector<std::string>& tables);
  // The listed name that section data file `data_name` answers to; empty
  // when the section is not restored.
  // A table met twice is restored from its first section only.
  std::string ChosenName(const std::string& data_name,
                         const std::vector<std::string>& tables) const;
  // The index or BLOB file of a section: its name, which must be that of
  // table file `base`'s file of `kind`, then as CopyOrSkip.
  void ReadTableFile(TBackupFileReader& reader, const std::string& table, const std::string& base,
                     TTableFileKind kind);
  // A table file's size and copy: staged for restored table `table`,
  // skipped when it is empty.
  void CopyOrSkip(TBackupFileReader& reader, const std::string& table, const std::string& name,
                  TTableFileKind kind);
  void StageFile(TBackupFileReader& reader, const std::string& table, const std::string& name,
                 uint64_t size, TTableFileKind kind);
  void ClaimTargets();
  void ReplaceTargets();
  void RemoveStagingFiles();
  std::string FolderPath(const std::string& name) const;

  TDataDirectory& folder_;
  const TBackupReporter& reporter_;
  std::vector<TStagedFile> staged_;
};

}  // namespace tessil
