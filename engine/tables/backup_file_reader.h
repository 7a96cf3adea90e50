// TBackupFileReader: reads a backup file (see backup_format.h) item by item
// from an open engine file, trusting nothing it reads: every length and
// count is checked against what the file still holds, and anything that
// does not fit raises 12036 (TESSIL_BADSIGNATURE) naming the backup file.
//
// Life cycle: CheckTrailer (when the whole file is to be read: it verifies
// the digest of a file that ends with a trailer and sets where the sections
// end), ReadHeader, then the sections' items in order, each copy read or
// skipped by the caller through File(); RequireEnd once every section is
// read.
#pragma once

#include <cstdint>
#include <string>

#include "engine/files/engine_file.h"
#include "engine/tables/backup_format.h"

namespace tessil {

class TBackupFileReader {
 public:
  // `file` is open at its start and outlives the reader; `display_name`
  // names it in errors.
  TBackupFileReader(TEngineFile& file, std::string display_name);

  // Verifies the digest of a file that carries a trailer (12036 when it
  // differs) and leaves the position at the start.
  void CheckTrailer();
  // The header after a known signature digest (12036 for a foreign one).
  TBackupHeader ReadHeader();
  // A section's file name, which must be a bare file name, and a file's
  // size (12036 otherwise).
  std::string ReadFileName();
  uint64_t ReadFileSize();
  // The BLOB field count of a section, 0 to kMaxBackupBlobFields.
  uint32_t ReadBlobFieldCount();
  // 12036 unless the position is where the sections end.
  void RequireEnd();
  // 12036 when the position has passed the end of the sections.
  void RequireInside();

  TEngineFile& File() { return file_; }
  [[noreturn]] void RaiseDamaged() const;

 private:
  void Read(void* bytes, size_t count);
  std::string ReadShortString();
  int32_t ReadInt32();
  int64_t ReadInt64();
  uint64_t Position();

  TEngineFile& file_;
  std::string display_name_;
  uint64_t end_;
};

}  // namespace tessil
