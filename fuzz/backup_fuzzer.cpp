// Feeds damaged backup files to GetBackupInfo and RestoreDatabase. The
// folder (backup_folder.h) holds two tables; the first byte of an input
// chooses the tables to restore (kRestoreChoices), the rest is the backup
// file.
//
// What must hold: nothing but an engine error escapes; a refused restore
// logs the engine error and leaves the folder's files as they were; a
// restore that went through leaves no staging file behind, changes no
// table it was not asked for, and needed a backup whose header reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/backup_folder.h"

namespace tessil {
namespace {

struct TRestoreChoice {
  std::vector<std::string> tables;
  // The table files the restore may replace.
  std::vector<std::string> files;
};

const TRestoreChoice kRestoreChoices[] = {
    {{"clear", "PLAIN.dat"}, {"clear.dat", "clear.idx", "clear.blb", "plain.dat", "plain.idx"}},
    {{"clear"}, {"clear.dat", "clear.idx", "clear.blb"}},
    {{"plain"}, {"plain.dat", "plain.idx"}},
    {{"elsewhere"}, {}},
};

TBackupFuzzFolder* folder = nullptr;
std::string last_log;

bool MayChange(const TRestoreChoice& choice, const std::string& name) {
  for (const std::string& file : choice.files) {
    if (file == name) return true;
  }
  return false;
}

void CheckRestored(const TRestoreChoice& choice, const std::map<std::string, std::string>& before,
                   const std::map<std::string, std::string>& after) {
  for (const auto& [name, bytes] : after) {
    const auto found = before.find(name);
    const bool same = found != before.end() && found->second == bytes;
    if (!same && !MayChange(choice, name)) std::abort();  // a stray or changed file
  }
}

void FuzzRestore(const TRestoreChoice& choice, const std::string& backup) {
  WriteWholeFile(folder->BackupPath(), backup);
  TDataDirectory& database = folder->Database();
  const bool has_info = database.GetBackupInfo(folder->BackupPath()).has_value();
  const auto before = folder->Snapshot();
  last_log.clear();
  if (database.RestoreDatabase(folder->BackupPath(), choice.tables)) {
    if (!has_info) std::abort();
    CheckRestored(choice, before, folder->Snapshot());
    folder->Reset();
    return;
  }
  // Only the engine's own errors are a fine answer to damage.
  if (last_log.find(" - Engine Error # ") == std::string::npos) std::abort();
  if (folder->Snapshot() != before) std::abort();
}

}  // namespace
}  // namespace tessil

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  tessil::folder = new tessil::TBackupFuzzFolder();
  tessil::folder->Database().SetBackupCallbacks(
      {.progress = {}, .log = [](const std::string& message) { tessil::last_log = message; }});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& choice = tessil::kRestoreChoices[data[0] % std::size(tessil::kRestoreChoices)];
  tessil::FuzzRestore(choice, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
