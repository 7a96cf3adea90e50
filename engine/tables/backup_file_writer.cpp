/*
 * Writes backup items in the file's little-endian layout at the current position, and seals the
 * file. WriteTrailer reads back everything written so far through DigestOfFileStart, then appends
 * the end marker and that digest, the same pair the reader checks.
 */
#include "engine/tables/backup_file_writer.h"

#include <algorithm>
#include <vector>

#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_version.h"
#include "engine/core/utf8.h"

namespace tessil {

const TMD5Digest& BackupEndMarker() {
  static const TMD5Digest marker = MD5(kBackupEndMarkerText);
  return marker;
}

TMD5Digest DigestOfFileStart(TEngineFile& file, uint64_t length) {
  // Reads in 64 KiB chunks: a length of 150,000 is read as 65,536, 65,536 and 18,928 bytes.
  constexpr size_t kChunk = 1 << 16;
  std::vector<uint8_t> chunk(kChunk);
  TMD5 digest;
  file.Seek(TSeekOrigin::kBegin, 0);
  for (uint64_t done = 0; done < length;) {
    const auto wanted = static_cast<int32_t>(std::min<uint64_t>(kChunk, length - done));
    file.ReadBytes(chunk.data(), wanted);
    digest.Update(chunk.data(), static_cast<size_t>(wanted));
    done += static_cast<uint64_t>(wanted);
  }
  return digest.Finish();
}

void TBackupFileWriter::Write(const void* bytes, size_t count) {
  file_.WriteBytes(bytes, static_cast<int32_t>(count));
}

void TBackupFileWriter::WriteShortString(std::string_view text) {
  constexpr size_t kMaxShortString = 255;
  // The cut keeps at most 255 bytes, so the length always fits its single byte.
  const std::string_view cut = Utf8Prefix(text, kMaxShortString);
  const auto length = static_cast<uint8_t>(cut.size());
  Write(&length, 1);
  if (length > 0) Write(cut.data(), cut.size());
}

void TBackupFileWriter::WriteInt32(int32_t value) {
  uint8_t bytes[sizeof value];
  StoreLE(bytes, value);
  Write(bytes, sizeof bytes);
}

void TBackupFileWriter::WriteInt64(int64_t value) {
  uint8_t bytes[sizeof value];
  StoreLE(bytes, value);
  Write(bytes, sizeof bytes);
}

void TBackupFileWriter::WriteHeader(const TBackupHeader& header) {
  const TDigest& signature = TDataEngine::Instance().SignatureDigest();
  Write(signature.data(), signature.size());
  WriteInt64(kEngineVersionNumber);
  uint8_t date_time[sizeof(double)];
  StoreLE(date_time, header.date_time);
  Write(date_time, sizeof date_time);
  WriteShortString(header.description);
  WriteInt32(static_cast<int32_t>(header.table_names.size()));
  for (const std::string& name : header.table_names)
    WriteShortString(name);
}

void TBackupFileWriter::WriteTrailer() {
  const auto length = static_cast<uint64_t>(file_.Size());
  // The digest is taken before the marker is written, so it covers exactly the bytes a reader
  // hashes up to its end_.
  const TMD5Digest digest = DigestOfFileStart(file_, length);
  // Seeks to the end explicitly rather than relying on where the digest left the position.
  file_.Seek(TSeekOrigin::kEnd, 0);
  Write(BackupEndMarker().data(), kBackupDigestSize);
  Write(digest.data(), digest.size());
}

}  // namespace tessil
