// TRawTableFile: one file of a closed table read and written byte by byte,
// for the header checks that run before the table can be opened (a damaged
// header would stop the opening). Areas the table enciphers are deciphered
// on reading and enciphered on writing with the cipher given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/cipher_context.h"
#include "engine/files/engine_file.h"
#include "engine/tables/table_file_names.h"

namespace tessil {

class TDataDirectory;

class TRawTableFile {
 public:
  TRawTableFile(const TDataDirectory& folder, const std::string& table_name, TTableFileKind kind);

  bool Exists() const { return file_.Exists(); }
  // Opens the file exclusively, for writing when `writable`. Raises 11010
  // for a missing file, 11013 when another user has it open.
  void Open(bool writable);
  // Creates the file empty (replacing one that exists).
  void Create();
  int64_t Size() { return file_.Size(); }
  // `length` bytes from `offset`, deciphered with `cipher` when given.
  // Raises 9217 (TESSIL_READERR) past the end of the file.
  std::vector<uint8_t> Read(uint64_t offset, size_t length, TCipherContext* cipher);
  // Writes `bytes` at `offset`, enciphered with `cipher` when given, and
  // flushes them to the device.
  void Write(uint64_t offset, std::vector<uint8_t> bytes, TCipherContext* cipher);
  // Cuts the file to `size` bytes.
  void Truncate(uint64_t size);

 private:
  TEngineFile file_;
};

}  // namespace tessil
