/*
 * Reads a file copy back chunk by chunk and tells from its first bytes whether the copy was
 * compressed. The constructor either consumes the marker and level byte, or rewinds so the source
 * is read raw. ReadChunk then dispatches on level_. Both paths add to done_, which is checked
 * against the optional size, and set ended_ once the copy stops.
 */
#include "crypto/compressed_copy_reader.h"

#include <algorithm>
#include <span>

#include "consts/error_codes.h"
#include "crypto/compressed_copy_format.h"
#include "crypto/compression.h"
#include "engine/core/data_engine.h"

namespace tessil {
namespace {

[[noreturn]] void RaiseDamaged() {
  TDataEngine::Instance().RaiseError(TESSIL_UNCOMPRESS);
}

}  // namespace

TCompressedCopyReader::TCompressedCopyReader(TByteSource& source, std::optional<uint64_t> size)
    : source_(source), size_(size) {
  TMD5Digest start{};
  const size_t read = source_.Read(start);
  // A short source, or 16 bytes that differ from the marker, means an uncompressed copy. Rewinding
  // hands those bytes back to the first raw chunk.
  if (read < start.size() || start != CompressedCopyMarker()) {
    source_.Rewind(read);
    return;
  }
  const bool has_level = source_.Read(std::span(&level_, 1)) == 1;
  if (!has_level || level_ < kMinCompressionLevel || level_ > kMaxCompressionLevel) {
    RaiseDamaged();
  }
}

bool TCompressedCopyReader::ReadChunk(std::vector<uint8_t>& chunk) {
  chunk.clear();
  if (ended_ || Allowance() == 0) return false;
  return Compressed() ? ReadStoredChunk(chunk) : ReadRawChunk(chunk);
}

size_t TCompressedCopyReader::Allowance() const {
  if (!size_) return kCopyChunkSize;
  // For example, a size of 100000 with done_ at 65528 allows 34472 more bytes.
  return static_cast<size_t>(std::min<uint64_t>(*size_ - done_, kCopyChunkSize));
}

bool TCompressedCopyReader::ReadStoredChunk(std::vector<uint8_t>& chunk) {
  TChunkLength length_bytes{};
  const int32_t length = source_.Read(length_bytes) == length_bytes.size()
                             ? DecodeChunkLength(length_bytes)
                             : 0;  // the end of the source ends the chunks
  if (length < 1) {
    ended_ = true;
    return false;
  }
  if (static_cast<size_t>(length) > kMaxStoredChunkSize) RaiseDamaged();
  std::vector<uint8_t> stored(static_cast<size_t>(length));
  if (source_.Read(stored) != stored.size()) RaiseDamaged();
  // Passing the allowance as the limit makes a chunk that decompresses past the size still
  // permitted raise an error instead of being returned.
  chunk = DecompressBuffer(stored, Allowance());
  done_ += chunk.size();
  return true;
}

bool TCompressedCopyReader::ReadRawChunk(std::vector<uint8_t>& chunk) {
  const size_t wanted = Allowance();
  chunk.resize(wanted);
  const size_t read = source_.Read(chunk);
  chunk.resize(read);
  done_ += read;
  // A short read can only come from the end of the source, so it ends the copy.
  ended_ = read < wanted;
  return read > 0;
}

}  // namespace tessil
