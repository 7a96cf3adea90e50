// TTableStreamSave: the records of an open local cursor, in its current
// order, as a binary stream (little-endian):
//
//   signature digest (16) | engine version x 10,000 (8) | field count F (2) |
//   F descriptors: type (1), stored size (2), stored scale (1), name (short
//   string) | records to the end: [slot (4), RecordID (4), RecordHash (16),
//   status (1), with the identity only] then per field a presence byte
//   (1: a value follows) and the value: a BLOB as a 32-bit length and its
//   bytes (uncompressed), any other type as its stored bytes.
//
// TTableStreamLoad reads it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessil {

class TLocalCursor;

// The most fields a stream describes.
inline constexpr uint16_t kMaxStreamFields = 1024;
// The first versions with 2-byte stored sizes and with the RecordHash.
inline constexpr int64_t kStreamWideSizesVersion = 40200;
inline constexpr int64_t kStreamHashVersion = 41800;
inline constexpr uint8_t kStreamValuePresent = 1;

class TTableStreamSave {
 public:
  // `cursor` is open; `progress_step` is the session's.
  TTableStreamSave(TLocalCursor& cursor, int progress_step)
      : cursor_(cursor), progress_step_(progress_step) {}

  // Raises what reading the records and their BLOB values raises.
  std::vector<uint8_t> Save(bool with_identity, bool progress);

 private:
  void WriteHeader();
  void WriteRecord(const uint8_t* record, bool with_identity);
  void Append(const void* bytes, size_t count);
  template <typename T>
  void AppendLE(T value);

  TLocalCursor& cursor_;
  int progress_step_;
  std::vector<uint8_t> stream_;
};

}  // namespace tessil
