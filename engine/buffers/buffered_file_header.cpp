// The header of a TBufferedFile: its change counter, reading, writing and
// emptying the file down to it.
#include <mutex>

#include "crypto/engine_cipher.h"
#include "engine/buffers/buffered_file.h"
#include "engine/core/coding.h"

namespace tessil {

uint32_t TBufferedFile::ChangeCounter() const {
  return LoadLE<uint32_t>(header_.data() + kChangeCounterOffset);
}

void TBufferedFile::ReadHeader() {
  {
    std::lock_guard access(AccessGuard());
    Seek(TSeekOrigin::kBegin, 0);
    ReadBytes(header_.data(), kFileHeaderSize);
  }
  if (TCipherContext* cipher = owner_.Cipher(); cipher != nullptr && kind_.enciphers_header) {
    DecryptBuffer(*cipher, header_.data(), header_.size());
  }
  header_dirty_ = false;
}

bool TBufferedFile::WriteHeader(bool force) {
  if (Options().read_only || (!force && !header_dirty_)) return false;
  StoreLE<uint32_t>(header_.data() + kChangeCounterOffset, ChangeCounter() + 1);
  BeforeHeaderWrite();
  std::array<uint8_t, kFileHeaderSize> image = header_;
  if (TCipherContext* cipher = owner_.Cipher(); cipher != nullptr && kind_.enciphers_header) {
    EncryptBuffer(*cipher, image.data(), image.size());
  }
  {
    std::lock_guard access(AccessGuard());
    Seek(TSeekOrigin::kBegin, 0);
    WriteBytes(image.data(), kFileHeaderSize);
  }
  owner_.SetModifiedSinceFlush();
  header_dirty_ = false;
  return true;
}

void TBufferedFile::TouchHeader() {
  StoreLE<uint32_t>(header_.data() + kChangeCounterOffset, ChangeCounter() + 1);
  header_dirty_ = true;
}

bool TBufferedFile::HeaderChanged() {
  const uint32_t before = ChangeCounter();
  ReadHeader();
  return ChangeCounter() != before;
}

bool TBufferedFile::DiscardIfChanged() {
  if (!HeaderChanged()) return false;
  DiscardBuffers();
  return true;
}

void TBufferedFile::EmptyFile() {
  {
    std::lock_guard access(AccessGuard());
    Seek(TSeekOrigin::kBegin, static_cast<int64_t>(HeaderSize()));
    WriteBytes(nullptr, 0);
  }
  if (owner_.ForceBufferFlush()) Flush();
  owner_.SetModifiedSinceFlush();
  DiscardBuffers();
  ResetCounts();
}

}  // namespace tessil
