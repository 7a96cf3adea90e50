#include "engine/locking/lock_file_list.h"

#include <limits>
#include <mutex>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"

namespace tessil::lock_file_list {
namespace {

[[noreturn]] void RaiseDamaged(const TEngineFile& file, std::string_view database) {
  TDataEngine::Instance().RaiseError(TESSIL_HEADERCORRUPT,
                                     {.database = database, .table = file.FileName()});
}

// Reads `count` bytes at `offset` into `bytes`; false when the file ends first.
bool ReadAt(TEngineFile& file, int64_t offset, uint8_t* bytes, int32_t count) {
  std::lock_guard access(file.AccessGuard());
  file.Seek(TSeekOrigin::kBegin, offset);
  return file.ReadBytes(bytes, count, true) == count;
}

int32_t ReadInt32At(TEngineFile& file, int64_t offset, std::string_view database) {
  uint8_t bytes[sizeof(int32_t)];
  if (!ReadAt(file, offset, bytes, sizeof bytes)) RaiseDamaged(file, database);
  return LoadLE<int32_t>(bytes);
}

// Splits the name bytes into `names`; false when a length is 0 or runs past
// the end, or when there are more names than slots.
bool SplitNames(const std::vector<uint8_t>& bytes, std::vector<std::string>& names) {
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t length = bytes[at++];
    if (length == 0 || length > bytes.size() - at) return false;
    if (names.size() == TLockLayout::kMaxTables) return false;
    names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
  }
  return true;
}

}  // namespace

bool IsWritten(TEngineFile& file) {
  return file.Size() >= kNamesAt;
}

int32_t ReadCounter(TEngineFile& file, std::string_view database) {
  return ReadInt32At(file, kCounterAt, database);
}

std::vector<std::string> ReadNames(TEngineFile& file, std::string_view database) {
  std::lock_guard access(file.AccessGuard());
  const int32_t length = ReadInt32At(file, kCounterSize, database);
  if (length < kLengthSize || length - kLengthSize > kMaxNamesSize) RaiseDamaged(file, database);
  std::vector<uint8_t> bytes(length - kLengthSize);
  const auto size = static_cast<int32_t>(bytes.size());
  std::vector<std::string> names;
  if (!ReadAt(file, kNamesAt, bytes.data(), size) || !SplitNames(bytes, names)) {
    RaiseDamaged(file, database);
  }
  return names;
}

void Write(TEngineFile& file, int32_t counter, const std::vector<std::string>& names) {
  std::vector<uint8_t> bytes(kNamesAt);
  for (const std::string& name : names) {
    bytes.push_back(static_cast<uint8_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
  }
  const auto size = static_cast<int32_t>(bytes.size());
  StoreLE<int32_t>(bytes.data() + kCounterAt, counter);
  StoreLE<int32_t>(bytes.data() + kCounterSize, size - kCounterSize);
  std::lock_guard access(file.AccessGuard());
  file.Seek(TSeekOrigin::kBegin, kCounterAt);
  file.WriteBytes(bytes.data(), size);
}

int32_t NextCounter(int32_t counter) {
  return counter == std::numeric_limits<int32_t>::max() ? 1 : counter + 1;
}

}  // namespace tessil::lock_file_list
