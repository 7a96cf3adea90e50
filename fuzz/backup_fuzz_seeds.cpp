// Writes the seed corpus of the backup fuzzer: backups of its folder's two
// tables, stored raw and compressed, each restored whole and table by table.
//   tessil_backup_fuzz_seeds <folder>
#include <cstdio>
#include <string>

#include "fuzz/backup_folder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tessil_backup_fuzz_seeds <folder>\n", stderr);
    return 2;
  }
  try {
    tessil::TBackupFuzzFolder folder;
    for (const uint8_t level : {0, 6}) {
      const std::string backup = folder.Backup(level);
      for (const char choice : {0, 1, 2}) {
        const std::string name = std::string(argv[1]) + "/seed-level" + std::to_string(level) +
                                 "-choice" + std::to_string(int(choice));
        tessil::WriteWholeFile(name, std::string(1, choice) + backup);
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessil_backup_fuzz_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
