// A small buffered file kind for the cache tests and benchmarks: buffers of a
// chosen size (64 bytes by default) behind a 512-byte header that keeps the
// buffer count at offset 4, and a fake table that owns it.
#pragma once

#include <memory>
#include <string>

#include "consts/error_codes.h"
#include "crypto/cipher_context.h"
#include "engine/buffers/buffered_file.h"
#include "engine/core/coding.h"

namespace tessil {

inline constexpr uint32_t kTestBufferSize = 64;
inline constexpr uint32_t kTestCountOffset = 4;

class TFakeTable : public TTableFileOwner {
 public:
  std::string DisplayName() const override { return "Fake"; }
  TCipherContext* Cipher() override { return cipher.get(); }
  void FindTablePassword(const TPasswordCheck&) override {}
  bool InTransaction() const override { return in_transaction; }
  bool HoldsUnwrittenAppends() const override { return holds_unwritten_appends; }
  void SetModifiedSinceFlush() override { modified_since_flush = true; }
  bool ForceBufferFlush() const override { return false; }
  bool PrepareDiskRead(TDataCursor*) override { return true; }

  std::unique_ptr<TCipherContext> cipher;
  bool in_transaction = false;
  bool holds_unwritten_appends = false;
  bool modified_since_flush = false;
};

class TTestFile : public TBufferedFile {
 public:
  static constexpr TBufferedFileKind kKind{TESSIL_FILECORRUPT, 2, 3, true};

  TTestFile(TFakeTable& table, std::string name, int32_t count_limit, bool in_memory = true,
            uint32_t buffer_size = kTestBufferSize, uint32_t read_ahead = 8)
      : TBufferedFile(table, kKind),
        count_limit_(count_limit),
        buffer_size_(buffer_size),
        read_ahead_(read_ahead) {
    SetFileName(std::move(name));
    SetInMemory(in_memory);
  }

  // Creates the file with an empty header and opens it shared.
  void Create() {
    CreateNew();
    WriteHeader(true);
    Close();
    OpenShared();
  }
  // Opens the file and reads its header.
  void OpenShared(bool read_only = false) {
    Options().read_only = read_only;
    Open();
    ReadHeader();
    ResetCache();
  }
  // Appends `count` buffers, buffer n filled with the byte n, and writes them.
  void AppendFilled(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      TBuffer* buffer = GetBuffer(nullptr, 0, BufferCount() + 1);
      Fill(*buffer, static_cast<uint8_t>(buffer->buffer_number));
      ReleaseBuffer(buffer);
    }
    FlushBuffers(false);
    WriteHeader(false);
  }
  static void Fill(TBuffer& buffer, uint8_t value) {
    std::fill(buffer.Data(), buffer.Data() + buffer.BufferSize(), value);
    buffer.dirty = true;
  }

  uint32_t DiskBufferSize() const override { return buffer_size_; }
  uint32_t MemoryBufferSize() const override { return buffer_size_; }
  uint64_t HeaderSize() const override { return kFileHeaderSize; }
  uint32_t BufferCount() const override { return LoadLE<uint32_t>(Header() + kTestCountOffset); }
  uint32_t MaxReadAhead() const override { return read_ahead_; }

 protected:
  std::unique_ptr<TBuffer> NewBuffer() override { return std::make_unique<TBuffer>(*this); }
  void AddBufferCount() override { SetCount(BufferCount() + 1); }
  void ResetCounts() override { SetCount(0); }
  void BufferLimits(int32_t& size_limit, int32_t& count_limit) const override {
    size_limit = 1 << 30;
    count_limit = count_limit_;
  }
  uint32_t ReadAheadCount(TDataCursor*) override { return read_ahead_; }

 private:
  void SetCount(uint32_t count) {
    StoreLE<uint32_t>(Header() + kTestCountOffset, count);
    MarkHeaderDirty();
  }

  int32_t count_limit_;
  uint32_t buffer_size_;
  uint32_t read_ahead_;
};

}  // namespace tessil
