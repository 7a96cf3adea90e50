// TBuffer: one cached buffer of a table file (a record, an index page or a
// BLOB block), numbered from 1 by its place in the file.
//
// The on-disk image and the in-memory data may differ in layout: a page or a
// block keeps its header apart from its data. ReadImage/WriteImage convert
// between the two; the base class deciphers images after reading and
// enciphers them before writing when the table is encrypted.
#pragma once

#include <cstdint>
#include <vector>

namespace tessil {

class TBufferedFile;

class TBuffer {
 public:
  // Sizes the data to the file's MemoryBufferSize.
  explicit TBuffer(TBufferedFile& file);
  virtual ~TBuffer() = default;
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Copies the dirty flag, the number and the data of `other`.
  virtual void Assign(const TBuffer& other);
  // Copies BufferSize() bytes in and marks the buffer dirty.
  void SetData(const uint8_t* data);
  // Copies BufferSize() bytes out.
  void GetData(uint8_t* out) const;
  // Zeroes the data and clears Dirty; a page also sets up its header for
  // `index_number`.
  virtual void Clear(int index_number);
  // Takes the on-disk image (DiskBufferSize bytes), deciphering it in place
  // when the table is encrypted (through the cipher's cache of areas it
  // deciphered lately when `recall`); clears Dirty.
  void LoadImage(uint8_t* image, bool recall = true);
  // Produces the on-disk image, enciphered when the table is encrypted;
  // clears Dirty.
  void SaveImage(uint8_t* image);
  bool SameAs(const TBuffer& other) const { return data_ == other.data_; }
  bool SameData(const uint8_t* data) const;

  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }
  uint32_t BufferSize() const { return static_cast<uint32_t>(data_.size()); }
  TBufferedFile& File() const { return file_; }

  bool dirty = false;
  uint16_t pin_count = 0;
  uint32_t buffer_number = 0;

 protected:
  // Convert between the (deciphered) image and the buffer's own layout. The
  // default layout is the image itself.
  virtual void ReadImage(const uint8_t* image);
  virtual void WriteImage(uint8_t* image) const;

 private:
  friend class TBufferedFile;

  TBufferedFile& file_;
  std::vector<uint8_t> data_;
  // The recency list of the owning file: `newer` towards the head (most
  // recently used), `older` towards the tail.
  TBuffer* newer_ = nullptr;
  TBuffer* older_ = nullptr;
};

}  // namespace tessil
