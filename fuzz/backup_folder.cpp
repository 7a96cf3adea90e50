/*
 * Builds the fuzzer's table folder, records its files once built, and afterwards puts back only
 * what a restore added, removed or changed.
 */
#include "fuzz/backup_folder.h"

#include <system_error>

#include "consts/data_types.h"
#include "engine/tables/table_file_names.h"
#include "fuzz/seed_table.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil {
namespace {

constexpr const char* kLockFileName = "tessil.lck";
constexpr const char* kBackupFileName = "input.bak";
constexpr TTableFileKind kKinds[] = {TTableFileKind::kData, TTableFileKind::kIndex,
                                     TTableFileKind::kBlob};

// "plain": an Integer and a String with a primary index, left empty.
TTableDefinition PlainDefinition() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Label", kTypeString, 12)};
  definition.indexes = {MakeIndex("", {1}, true)};
  return definition;
}

}  // namespace

TBackupFuzzFolder::TBackupFuzzFolder()
    : path_(MakeFuzzFolder("tessil-backup-fuzz")), session_(std::make_unique<TDataSession>()) {
  const TTableImages images = BuildSeedTable(false);
  for (size_t i = 0; i < images.size(); ++i)
    WriteWholeFile(TableFileName(path_.string() + "/", "clear", kKinds[i]), images[i]);
  // Seed files are on disk before the database opens, and "plain" is made before the snapshot so
  // original_ holds both tables.
  database_ = &session_->OpenDatabase("Fuzz", path_.string() + "/");
  database_->CloseTableObject(database_->CreateTableObject("plain", PlainDefinition()));
  original_ = Snapshot();
}

TBackupFuzzFolder::~TBackupFuzzFolder() {
  // The session is destroyed before the folder is removed; the error code keeps removal failures
  // from throwing out of the destructor.
  session_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::map<std::string, std::string> TBackupFuzzFolder::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    const std::string name = entry.path().filename().string();
    if (name == kLockFileName || name == kBackupFileName || name.ends_with(".jnl")) continue;
    files[name] = ReadWholeFile(entry.path().string());
  }
  return files;
}

std::string TBackupFuzzFolder::Backup(uint8_t level) {
  if (!database_->BackupDatabase(BackupPath(), "fuzz seed", {"clear", "plain"}, level)) {
    // A failed backup aborts the process instead of returning bytes.
    std::abort();
  }
  return ReadWholeFile(BackupPath());
}

void TBackupFuzzFolder::Reset() {
  const std::map<std::string, std::string> now = Snapshot();
  for (const auto& [name, bytes] : now) {
    // Added files are deleted; lock, backup and journal files never appear in a snapshot, so they
    // stay.
    if (!original_.contains(name)) std::filesystem::remove(path_ / name);
  }
  for (const auto& [name, bytes] : original_) {
    const auto found = now.find(name);
    // Only missing or changed files are written back, so an untouched file costs no write.
    if (found == now.end() || found->second != bytes)
      WriteWholeFile((path_ / name).string(), bytes);
  }
}

}  // namespace tessil
