/*
 * TBuffer keeps one buffer's data in the file's memory layout and converts it to and from the
 * DiskBufferSize image. LoadImage deciphers the image in place before the virtual ReadImage sees
 * it, and SaveImage enciphers only after WriteImage has filled it, so derived layouts only ever
 * handle plain images. Both clear the dirty flag.
 */
#include "engine/buffers/buffer.h"

#include <algorithm>
#include <cstring>

#include "crypto/engine_cipher.h"
#include "engine/buffers/buffered_file.h"

namespace tessil {

TBuffer::TBuffer(TBufferedFile& file) : file_(file), data_(file.MemoryBufferSize()) {}

void TBuffer::Assign(const TBuffer& other) {
  dirty = other.dirty;
  buffer_number = other.buffer_number;
  // The pin count and the recency links stay those of this object.
  data_ = other.data_;
}

void TBuffer::SetData(const uint8_t* data) {
  std::memcpy(data_.data(), data, data_.size());
  dirty = true;
}

void TBuffer::GetData(uint8_t* out) const {
  std::memcpy(out, data_.data(), data_.size());
}

// The base layout ignores the index; only the data is reset.
void TBuffer::Clear(int /*index_number*/) {
  std::fill(data_.begin(), data_.end(), 0);
  dirty = false;
}

void TBuffer::LoadImage(uint8_t* image, bool recall) {
  if (TCipherContext* cipher = file_.Owner().Cipher()) {
    if (recall) {
      DecryptArea(*cipher, image, file_.DiskBufferSize());
    } else {
      DecryptBuffer(*cipher, image, file_.DiskBufferSize());
    }
  }
  ReadImage(image);
  dirty = false;
}

void TBuffer::SaveImage(uint8_t* image) {
  // Enciphering works in place, so the caller's image ends up holding the enciphered bytes.
  WriteImage(image);
  if (TCipherContext* cipher = file_.Owner().Cipher()) {
    EncryptBuffer(*cipher, image, file_.DiskBufferSize());
  }
  dirty = false;
}

bool TBuffer::SameData(const uint8_t* data) const {
  return std::memcmp(data_.data(), data, data_.size()) == 0;
}

void TBuffer::ReadImage(const uint8_t* image) {
  std::memcpy(data_.data(), image, data_.size());
}

void TBuffer::WriteImage(uint8_t* image) const {
  std::memcpy(image, data_.data(), data_.size());
}

}  // namespace tessil
