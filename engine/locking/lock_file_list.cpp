/*
 * Reads and writes the table list kept in the lock file: a 32-bit counter, a 32-bit length, then
 * each name as one length byte and its bytes. TListImage reads a first block on construction;
 * Counter reads from it, and Names reads the rest when the stored length goes past that block,
 * then splits it, raising TESSIL_HEADERCORRUPT on any bad length. Write builds the whole image and
 * writes it in one call under the file's access guard.
 */
#include "engine/locking/lock_file_list.h"

#include <limits>
#include <mutex>
#include <span>

#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"

namespace tessil::lock_file_list {
namespace {

// The bytes a first read takes: a header and a few dozen names.
constexpr int32_t kFirstReadSize = 4096;

// Reads up to `count` bytes at `offset` into `bytes`; returns how many the
// file held.
int32_t ReadAt(TEngineFile& file, int64_t offset, uint8_t* bytes, int32_t count) {
  std::lock_guard access(file.AccessGuard());
  file.Seek(TSeekOrigin::kBegin, offset);
  return file.ReadBytes(bytes, count, true);
}

// Splits the name bytes into `names`; false when a length is 0 or runs past
// the end, or when there are more names than slots.
bool SplitNames(std::span<const uint8_t> bytes, std::vector<std::string>& names) {
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t length = bytes[at++];
    // `at` is at most the size after the increment, so the subtraction cannot wrap.
    if (length == 0 || length > bytes.size() - at) return false;
    if (names.size() == TLockLayout::kMaxTables) return false;
    names.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
  }
  return true;
}

}  // namespace

TListImage::TListImage(TEngineFile& file, std::string_view database)
    : file_(file), database_(database), bytes_(kFirstReadSize) {
  // A short file leaves a short image: bytes_ holds only what was read.
  bytes_.resize(size_t(ReadAt(file_, kCounterAt, bytes_.data(), kFirstReadSize)));
}

void TListImage::RaiseDamaged() const {
  TDataEngine::Instance().RaiseError(TESSIL_HEADERCORRUPT,
                                     {.database = database_, .table = file_.FileName()});
}

int32_t TListImage::Counter() const {
  return LoadLE<int32_t>(bytes_.data() + kCounterAt);
}

std::vector<std::string> TListImage::Names() {
  const int32_t length = LoadLE<int32_t>(bytes_.data() + kCounterSize);
  if (length < kLengthSize || length - kLengthSize > kMaxNamesSize) RaiseDamaged();
  // The stored length counts the length field itself; names "A" and "BC" give 5 name bytes (1, A,
  // 2, B, C), so end is kNamesAt + 5.
  const size_t end = size_t(kNamesAt + length - kLengthSize);
  if (bytes_.size() < end) {
    const size_t read = bytes_.size();
    bytes_.resize(end);
    const auto rest = int32_t(end - read);
    if (ReadAt(file_, int64_t(read), bytes_.data() + read, rest) != rest) RaiseDamaged();
  }
  // Trims bytes past the list left by the first read, so SplitNames sees exactly the names.
  bytes_.resize(end);
  std::vector<std::string> names;
  if (!SplitNames(std::span(bytes_).subspan(kNamesAt), names)) RaiseDamaged();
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
  // The length covers everything after the counter, which Names undoes by subtracting kLengthSize.
  StoreLE<int32_t>(bytes.data() + kCounterSize, size - kCounterSize);
  std::lock_guard access(file.AccessGuard());
  file.Seek(TSeekOrigin::kBegin, kCounterAt);
  file.WriteBytes(bytes.data(), size);
}

int32_t NextCounter(int32_t counter) {
  // Wraps to 1 rather than overflowing: the maximum gives 1, 5 gives 6.
  return counter == std::numeric_limits<int32_t>::max() ? 1 : counter + 1;
}

}  // namespace tessil::lock_file_list
