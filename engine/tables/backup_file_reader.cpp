/*
 * Reads a backup file's items without trusting them. Every read goes through Read, which refuses
 * to pass end_, the end of the sections, and any bad length, count or name raises the damaged-file
 * error under display_name_. end_ starts at the file size. CheckTrailer lowers it to just before a
 * trailer, after checking that trailer's digest, so the digest and every later bound cover the
 * same bytes. Callers then take ReadHeader and each section's items in order, copy the data
 * through File() themselves, and use RequireInside and RequireEnd to check where those copies left
 * the position.
 */
#include "engine/tables/backup_file_reader.h"

#include <algorithm>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/tables/backup_file_writer.h"

namespace tessil {
namespace {

// A stored file name is used inside the folder: it may not lead out of it.
bool IsBareFileName(const std::string& name) {
  // Rejects the empty name, "." and "..", and any name holding a slash, a backslash or a NUL byte;
  // the explicit length of 3 is what puts the NUL into the set.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

TBackupFileReader::TBackupFileReader(TEngineFile& file, std::string display_name)
    : file_(file), display_name_(std::move(display_name)), end_(uint64_t(file.Size())) {}

void TBackupFileReader::RaiseDamaged() const {
  TDataEngine::Instance().RaiseError(TESSIL_BADSIGNATURE, {.table = display_name_});
}

uint64_t TBackupFileReader::Position() {
  return static_cast<uint64_t>(file_.Seek(TSeekOrigin::kCurrent, 0));
}

void TBackupFileReader::CheckTrailer() {
  const auto size = static_cast<uint64_t>(file_.Size());
  // A file shorter than the trailer, or whose last 32 bytes do not start with the end marker,
  // keeps end_ at its full size and is read as a whole.
  if (size >= kBackupTrailerSize) {
    TMD5Digest trailer[2];
    file_.Seek(TSeekOrigin::kBegin, static_cast<int64_t>(size - kBackupTrailerSize));
    file_.ReadBytes(trailer, static_cast<int32_t>(kBackupTrailerSize));
    if (trailer[0] == BackupEndMarker()) {
      end_ = size - kBackupTrailerSize;
      if (DigestOfFileStart(file_, end_) != trailer[1]) RaiseDamaged();
    }
  }
  file_.Seek(TSeekOrigin::kBegin, 0);
}

void TBackupFileReader::Read(void* bytes, size_t count) {
  // The bytes left before end_, taken as 0 once the position has passed it: with end_ 100 and
  // position 96, a read of 8 finds only 4 left and raises.
  if (count > end_ - std::min(end_, Position())) RaiseDamaged();
  file_.ReadBytes(bytes, static_cast<int32_t>(count));
}

std::string TBackupFileReader::ReadShortString() {
  uint8_t length = 0;
  Read(&length, 1);
  std::string text(length, '\0');
  Read(text.data(), length);
  return text;
}

int32_t TBackupFileReader::ReadInt32() {
  uint8_t bytes[sizeof(int32_t)];
  Read(bytes, sizeof bytes);
  return LoadLE<int32_t>(bytes);
}

int64_t TBackupFileReader::ReadInt64() {
  uint8_t bytes[sizeof(int64_t)];
  Read(bytes, sizeof bytes);
  return LoadLE<int64_t>(bytes);
}

TBackupHeader TBackupFileReader::ReadHeader() {
  uint8_t signature[kBackupDigestSize];
  Read(signature, sizeof signature);
  if (!TDataEngine::Instance().IsKnownSignatureDigest(signature)) RaiseDamaged();
  ReadInt64();  // the writer's version: every version wrote this layout
  TBackupHeader header;
  uint8_t date_time[sizeof(double)];
  Read(date_time, sizeof date_time);
  header.date_time = LoadLE<double>(date_time);
  header.description = ReadShortString();
  const int32_t count = ReadInt32();
  // The count is bounded before the loop, so a damaged value cannot start thousands of reads.
  if (count < 0 || uint32_t(count) > kMaxBackupTables) RaiseDamaged();
  for (int32_t i = 0; i < count; ++i)
    header.table_names.push_back(ReadShortString());
  return header;
}

std::string TBackupFileReader::ReadFileName() {
  std::string name = ReadShortString();
  if (!IsBareFileName(name)) RaiseDamaged();
  return name;
}

uint64_t TBackupFileReader::ReadFileSize() {
  const int64_t size = ReadInt64();
  if (size < 0) RaiseDamaged();
  return static_cast<uint64_t>(size);
}

uint32_t TBackupFileReader::ReadBlobFieldCount() {
  const int32_t count = ReadInt32();
  if (count < 0 || uint32_t(count) > kMaxBackupBlobFields) RaiseDamaged();
  return static_cast<uint32_t>(count);
}

void TBackupFileReader::RequireEnd() {
  if (Position() != end_) RaiseDamaged();
}

void TBackupFileReader::RequireInside() {
  if (Position() > end_) RaiseDamaged();
}

}  // namespace tessil
