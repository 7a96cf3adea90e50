// TBackupFileWriter: writes a backup file (see backup_format.h) item by
// item at the position of an open engine file, and closes it with the
// trailer that lets a restore check the whole file.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/files/engine_file.h"
#include "engine/tables/backup_format.h"

namespace tessil {

class TBackupFileWriter {
 public:
  // `file` is open, empty, and outlives the writer.
  explicit TBackupFileWriter(TEngineFile& file) : file_(file) {}

  // Signature digest, version, and `header`. Table names and the
  // description are cut to 255 bytes.
  void WriteHeader(const TBackupHeader& header);
  void WriteShortString(std::string_view text);
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  // The end marker and the digest of everything written before it; the
  // file is read again for it. Raises what reading and writing raise.
  void WriteTrailer();

  TEngineFile& File() { return file_; }

 private:
  void Write(const void* bytes, size_t count);

  TEngineFile& file_;
};

// The MD5 of the first `length` bytes of the open `file`; its position ends
// after them.
TMD5Digest DigestOfFileStart(TEngineFile& file, uint64_t length);

// The marker that opens the trailer.
const TMD5Digest& BackupEndMarker();

}  // namespace tessil
