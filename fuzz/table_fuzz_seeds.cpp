// Writes the seed corpus of the table fuzzer: one input per file of the seed
// table, clear and encrypted, in the input format of table_fuzzer.cpp.
//   tessil_table_fuzz_seeds <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/core/engine_error.h"
#include "fuzz/seed_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tessil_table_fuzz_seeds <folder>\n", stderr);
    return 2;
  }
  const char* const kFiles[] = {"data", "index", "blob"};
  try {
    for (const bool encrypted : {false, true}) {
      const tessil::TTableImages images = tessil::BuildSeedTable(encrypted);
      for (size_t file = 0; file < images.size(); ++file) {
        const std::string name =
            std::string(argv[1]) + "/seed-" + kFiles[file] + (encrypted ? "-encrypted" : "-clear");
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.put(char(file | (encrypted ? tessil::kInputEncryptedBit : 0)));
        out << images[file];
        if (!out) {
          std::fprintf(stderr, "cannot write %s\n", name.c_str());
          return 1;
        }
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessil_table_fuzz_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
