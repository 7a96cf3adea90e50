// Feeds damaged table files to the engine. The seed table (seed_table.h) is
// built once, clear and encrypted; each input replaces one of its three
// files: its first byte chooses which and the encrypted table or the clear
// one (seed_table.h), the rest is the file.
// With TESSIL_FUZZ_FILE set to data, index or blob, every input replaces that
// file. The table is then opened, read whole and changed a little (see
// table_walk.h): a damaged file must end in an engine error and nothing
// worse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/engine_error.h"
#include "fuzz/fuzz_table.h"
#include "fuzz/seed_table.h"
#include "fuzz/table_walk.h"

namespace tessil {
namespace {

constexpr const char* kTableName = "fuzzed";

TTableImages seeds[2];
int forced_file = -1;

int ForcedFile() {
  const char* chosen = std::getenv("TESSIL_FUZZ_FILE");
  if (chosen == nullptr) return -1;
  const std::string_view names[] = {"data", "index", "blob"};
  for (int i = 0; i < 3; ++i) {
    if (names[i] == chosen) return i;
  }
  std::abort();  // a misspelt name would fuzz every file unnoticed
}

void FuzzTable(size_t file, bool encrypted, std::string_view bytes) {
  TTableImages images = seeds[encrypted ? 1 : 0];
  images[file] = std::string(bytes);
  StoreTable(kTableName, images);
  {
    TFuzzTable table(kTableName, encrypted ? kSeedPassword : "");
    try {
      table.Open();
      ReadWholeTable(table);
      ChangeTable(table);
    } catch (const ETESSILEngineError&) {
      // A file that does not open is a fine answer to damage.
    }
  }
  DeleteTable(kTableName);
}

}  // namespace
}  // namespace tessil

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  tessil::seeds[0] = tessil::BuildSeedTable(false);
  tessil::seeds[1] = tessil::BuildSeedTable(true);
  tessil::forced_file = tessil::ForcedFile();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const int file =
      tessil::forced_file >= 0 ? tessil::forced_file : (choice & tessil::kInputFileBits) % 3;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  tessil::FuzzTable(size_t(file), (choice & tessil::kInputEncryptedBit) != 0, bytes);
  return 0;
}
