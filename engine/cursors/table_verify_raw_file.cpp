/*
 * Names one table file from the data directory, the table and the file kind, and opens it
 * exclusively. Read and Write seek and move the bytes under the file's access guard, so another
 * thread cannot move the position between the seek and the transfer. Deciphering after a read and
 * enciphering before a write happen outside the lock. Write and Truncate flush once the lock is
 * released.
 */
#include "engine/cursors/table_verify_raw_file.h"

#include <mutex>

#include "crypto/engine_cipher.h"
#include "engine/tables/data_directory.h"

namespace tessil {

TRawTableFile::TRawTableFile(const TDataDirectory& folder, const std::string& table_name,
                             TTableFileKind kind) {
  file_.SetFileName(TableFileName(folder.Folder(), table_name, kind));
  file_.SetInMemory(folder.InMemory());
}

void TRawTableFile::Open(bool writable) {
  file_.Options().exclusive = true;
  // Read-only unless the caller asked to write, so a plain verify cannot change the file.
  file_.Options().read_only = !writable;
  file_.Open();
}

void TRawTableFile::Create() {
  file_.CreateNew();
}

std::vector<uint8_t> TRawTableFile::Read(uint64_t offset, size_t length, TCipherContext* cipher) {
  std::vector<uint8_t> bytes(length);
  {
    std::lock_guard access(file_.AccessGuard());
    file_.Seek(TSeekOrigin::kBegin, int64_t(offset));
    file_.ReadBytes(bytes.data(), int32_t(length));
  }
  if (cipher != nullptr) DecryptBuffer(*cipher, bytes.data(), bytes.size());
  return bytes;
}

void TRawTableFile::Write(uint64_t offset, std::vector<uint8_t> bytes, TCipherContext* cipher) {
  // `bytes` is taken by value, so enciphering it in place leaves the caller's vector as it was.
  if (cipher != nullptr) EncryptBuffer(*cipher, bytes.data(), bytes.size());
  {
    std::lock_guard access(file_.AccessGuard());
    file_.Seek(TSeekOrigin::kBegin, int64_t(offset));
    file_.WriteBytes(bytes.data(), int32_t(bytes.size()));
  }
  file_.Flush();
}

void TRawTableFile::Truncate(uint64_t size) {
  {
    std::lock_guard access(file_.AccessGuard());
    file_.Seek(TSeekOrigin::kBegin, int64_t(size));
    // A write of zero bytes at `size` is the request that cuts the file there.
    file_.WriteBytes(nullptr, 0);
  }
  file_.Flush();
}

}  // namespace tessil
