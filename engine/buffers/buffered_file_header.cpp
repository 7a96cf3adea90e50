// The header of a TBufferedFile: its change counter, reading, writing and
// emptying the file down to it, its format checks, and the definition areas
// that follow it.
#include <limits>
#include <mutex>

#include "consts/error_codes.h"
#include "crypto/engine_cipher.h"
#include "engine/buffers/buffered_file.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"

namespace tessil {

// The counter is read from the in-memory copy of the header, so it shows the last value read,
// touched or written, not necessarily what is on disk now.
uint32_t TBufferedFile::ChangeCounter() const {
  return LoadLE<uint32_t>(header_.data() + kChangeCounterOffset);
}

void TBufferedFile::ReadHeader() {
  {
    // Seek and ReadBytes share one lock so that no other user of the guard can move the file
    // position between the two.
    std::lock_guard access(AccessGuard());
    Seek(TSeekOrigin::kBegin, 0);
    ReadBytes(header_.data(), kFileHeaderSize);
  }
  // The header is deciphered only when the table has a cipher and this file kind enciphers its
  // header; otherwise the stored bytes are used as read.
  if (TCipherContext* cipher = owner_.Cipher(); cipher != nullptr && kind_.enciphers_header) {
    DecryptArea(*cipher, header_.data(), header_.size());
  }
  // The copy now matches the disk, so a later WriteHeader(false) writes nothing.
  header_dirty_ = false;
}

bool TBufferedFile::WriteHeader(bool force) {
  // Returns false without writing for a read-only file, or when nothing changed and the write is
  // not forced; true only after the bytes were written.
  if (Options().read_only || (!force && !header_dirty_)) return false;
  // Until the bytes are on disk the header still has to be written: a failed
  // write leaves it dirty, so that the next write brings it out.
  header_dirty_ = true;
  const TByteRange whole_header{0, kFileHeaderSize};
  // The owner is told before any header byte changes, so that it can keep the original image
  // first.
  owner_.BeforeOverwrite(*this, {&whole_header, 1});
  // Each write adds one, e.g. 7 becomes 8. At the top of the range the unsigned value wraps to 0,
  // which still differs from the old value for HeaderChanged.
  StoreLE<uint32_t>(header_.data() + kChangeCounterOffset, ChangeCounter() + 1);
  BeforeHeaderWrite();
  // Only the copy is enciphered, so header_ stays readable to every other method.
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

// Bumps the counter in memory only. The next WriteHeader adds one more, so 5 becomes 6 here and 7
// on disk.
void TBufferedFile::TouchHeader() {
  StoreLE<uint32_t>(header_.data() + kChangeCounterOffset, ChangeCounter() + 1);
  header_dirty_ = true;
}

// ReadHeader replaces header_ and clears the dirty flag, so any header change not yet written is
// replaced by the disk copy.
bool TBufferedFile::HeaderChanged() {
  const uint32_t before = ChangeCounter();
  ReadHeader();
  return ChangeCounter() != before;
}

bool TBufferedFile::DiscardIfChanged() {
  if (!HeaderChanged()) return false;
  // Cached buffers are dropped only when the counter on disk differs from the one held.
  DiscardBuffers();
  return true;
}

void TBufferedFile::EmptyFile() {
  // The length runs up to the largest uint64_t, so offset plus length never overflows and the
  // range covers everything past the header at any file size.
  const TByteRange contents{HeaderSize(), std::numeric_limits<uint64_t>::max() - HeaderSize()};
  owner_.BeforeOverwrite(*this, {&contents, 1});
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

// The fill leaves every field not set here at zero. The signature digest is the engine's current
// one.
void TBufferedFile::StartHeader() {
  header_.fill(0);
  header_[kFormatVersionAt] = kCurrentFormatVersion;
  const TDigest& signature = TDataEngine::Instance().SignatureDigest();
  std::copy(signature.begin(), signature.end(), header_.begin() + kSignatureAt);
}

void TBufferedFile::CheckFormat() const {
  const uint8_t version = FormatVersion();
  // RaiseError never returns, so the signature is checked only when the version matches. An older
  // version reports TESSIL_OLDVERSION, and a newer one reports TESSIL_BADSIGNATURE.
  if (version != kCurrentFormatVersion) {
    TDataEngine::Instance().RaiseError(
        version < kCurrentFormatVersion ? TESSIL_OLDVERSION : TESSIL_BADSIGNATURE,
        {.table = GetDisplayName()});
  }
  // The digest of the current signature or of the default one is accepted.
  if (!TDataEngine::Instance().IsKnownSignatureDigest(header_.data() + kSignatureAt)) {
    TDataEngine::Instance().RaiseError(TESSIL_BADSIGNATURE, {.table = GetDisplayName()});
  }
}

void TBufferedFile::ReadArea(uint64_t offset, std::vector<uint8_t>& area) {
  {
    std::lock_guard access(AccessGuard());
    Seek(TSeekOrigin::kBegin, static_cast<int64_t>(offset));
    ReadBytes(area.data(), static_cast<int32_t>(area.size()));
  }
  // Unlike the header, an area is deciphered whenever the table has a cipher. The vector's size
  // decides how many bytes are read.
  if (TCipherContext* cipher = owner_.Cipher()) DecryptArea(*cipher, area.data(), area.size());
}

// `area` is taken by value, so enciphering it in place leaves the caller's bytes readable.
void TBufferedFile::WriteArea(uint64_t offset, std::vector<uint8_t> area) {
  const TByteRange written{offset, area.size()};
  owner_.BeforeOverwrite(*this, {&written, 1});
  if (TCipherContext* cipher = owner_.Cipher()) EncryptBuffer(*cipher, area.data(), area.size());
  {
    std::lock_guard access(AccessGuard());
    Seek(TSeekOrigin::kBegin, static_cast<int64_t>(offset));
    WriteBytes(area.data(), static_cast<int32_t>(area.size()));
  }
  owner_.SetModifiedSinceFlush();
  if (owner_.ForceBufferFlush()) Flush();
}

}  // namespace tessil
