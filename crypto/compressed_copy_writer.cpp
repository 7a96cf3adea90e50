/*
 * Writes a file copy either raw or as length-prefixed zlib chunks. The constructor writes the
 * marker and the level byte only for a compressed copy. Write then either passes the bytes
 * straight through or splits them so that no chunk covers more than kCopyChunkSize bytes.
 */
#include "crypto/compressed_copy_writer.h"

#include <algorithm>

#include "consts/error_codes.h"
#include "crypto/compressed_copy_format.h"
#include "crypto/compression.h"
#include "engine/core/data_engine.h"

namespace tessil {

TCompressedCopyWriter::TCompressedCopyWriter(TByteSink& sink, uint8_t level)
    : sink_(sink), level_(level) {
  if (level_ == 0) return;
  // A level above 9 is refused before any header byte is written, which matches the reader's check
  // for a level of 1 to 9.
  if (level_ > kMaxCompressionLevel) TDataEngine::Instance().RaiseError(TESSIL_COMPRESS);
  sink_.Write(CompressedCopyMarker());
  sink_.Write(std::span(&level_, 1));
}

void TCompressedCopyWriter::Write(std::span<const uint8_t> data) {
  if (level_ == 0) {
    sink_.Write(data);
    return;
  }
  while (!data.empty()) {
    // For example, 140000 bytes become chunks of 65528, 65528 and 8944 bytes.
    const size_t length = std::min(data.size(), kCopyChunkSize);
    WriteChunk(data.first(length));
    data = data.subspan(length);
  }
}

void TCompressedCopyWriter::WriteChunk(std::span<const uint8_t> piece) {
  const std::vector<uint8_t> stored = CompressBuffer(piece, level_);
  // A reader stops at an empty chunk and refuses an oversized one.
  if (stored.empty() || stored.size() > kMaxStoredChunkSize) {
    TDataEngine::Instance().RaiseError(TESSIL_COMPRESS);
  }
  // The cast cannot truncate, because the stored size was just checked to be at most
  // kMaxStoredChunkSize.
  sink_.Write(EncodeChunkLength(static_cast<uint32_t>(stored.size())));
  sink_.Write(stored);
}

}  // namespace tessil
