// Writes the seed corpus of the import fuzzer: the rows of
// TImportFuzzTables::FillSource exported under every text option and saved
// as binary streams, with and without record identities, in the input
// format of import_fuzzer.cpp.
//   tessil_import_fuzz_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/import_fuzz_tables.h"

namespace {

constexpr int32_t kSeedRows = 12;
constexpr uint8_t kTextOptionBytes = 0x40;  // bits 0-5: every text option
constexpr uint8_t kStreamByte = 0x80;
constexpr uint8_t kStreamWithIdentityByte = 0xC0;

void WriteSeed(const std::string& folder, uint8_t first_byte, const std::string& rest) {
  char name[32];
  std::snprintf(name, sizeof name, "/seed-%02x", first_byte);
  tessil::WriteWholeFile(folder + name, std::string(1, char(first_byte)) + rest);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tessil_import_fuzz_seeds <folder>\n", stderr);
    return 2;
  }
  try {
    tessil::TImportFuzzTables tables;
    tables.FillSource(kSeedRows);
    const std::string text = tables.PathOf("seed.txt");
    for (uint8_t first_byte = 0; first_byte < kTextOptionBytes; ++first_byte) {
      tables.Source().ExportToText(
          text, tables.ExportOptions(tessil::ImportFuzzChoice(first_byte).options));
      WriteSeed(argv[1], first_byte, tessil::ReadWholeFile(text));
    }
    for (const uint8_t first_byte : {kStreamByte, kStreamWithIdentityByte}) {
      const std::vector<uint8_t> stream =
          tables.Source().SaveToStream(first_byte == kStreamWithIdentityByte, false);
      WriteSeed(argv[1], first_byte, std::string(stream.begin(), stream.end()));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessil_import_fuzz_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
