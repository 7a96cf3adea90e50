// TStream: a run of bytes read and written at a position, as data-aware
// code streams a value in and out (a BLOB field's stream, a file's). Read
// and Write move the position by the bytes they moved; Seek places it.
#pragma once

#include <cstdint>

namespace tessil {

enum class TStreamOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  TStream() = default;
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Copies up to `count` bytes at the position into `buffer`; returns how
  // many (0 at the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes `count` bytes at the position; returns how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position to `offset` from `origin`; returns the new position.
  virtual int64_t Seek(int64_t offset, TStreamOrigin origin) = 0;
  // Truncates or extends the bytes to `size`.
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t Size() = 0;

  int64_t Position() { return Seek(0, TStreamOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TStreamOrigin::soBeginning); }
};

// What a BLOB field's stream is opened for. Write starts from an empty value.
enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

}  // namespace tessil
