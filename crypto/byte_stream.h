// The two small interfaces through which the compressed copy format reads and
// writes files: the engine files implement them over their own positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessil {

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Reads up to buffer.size() bytes at the current position and returns how
  // many were read: fewer only at the end of the source. Raises the engine
  // error (TESSIL_READERR) when reading fails.
  virtual size_t Read(std::span<uint8_t> buffer) = 0;
  // Moves the position back by `count` bytes; requires no more than were read.
  virtual void Rewind(size_t count) = 0;
};

class TByteSink {
 public:
  virtual ~TByteSink() = default;
  // Writes all of `data` at the current position. Raises the engine error
  // (TESSIL_WRITEERR) when writing fails.
  virtual void Write(std::span<const uint8_t> data) = 0;
};

}  // namespace tessil
