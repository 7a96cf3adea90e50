// TMemoryFile: a TBaseFile that lives only in process memory (the tables of
// the in-memory database).
//
// What it owns: the contents, in zero-filled chunks of kChunkSize bytes;
// byte n lives in chunk n / kChunkSize at n % kChunkSize. The contents stay
// while the file has no handle, until the registry frees the object.
//
// Invariants:
//  1. 0 <= size_ <= capacity (chunks_.size() * kChunkSize) and size_ is at
//     most kMaxSize.
//  2. Every byte from size_ up to the capacity may be stale (a shrinking
//     write keeps the chunks); it is zeroed before the size grows over it, so
//     a file grown past its end reads zeros there, as a disk file does.
//  3. Range locks are the emulated ones of TBaseFile: one process only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/base_file.h"

namespace tessil {

class TMemoryFile : public TBaseFile {
 public:
  static constexpr int64_t kChunkSize = 65528;
  // Chunk arithmetic of the format is 32-bit: a memory file stays below 2 GB.
  static constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();

  explicit TMemoryFile(TDataEngine& engine) : TBaseFile(engine) {}

  int64_t Size() override;
  // Records the new name only; the registry keeps the names apart.
  int32_t Rename(const std::string& new_name) override;
  // Nothing to do: the registry frees the object.
  int32_t Delete() override { return 0; }
  bool Flush() override { return true; }

 protected:
  // Drops the contents; the registry refuses a file that exists when asked.
  int32_t CreateStorage(TExistingFile existing) override;
  int32_t OpenStorage() override { return 0; }
  int32_t ReadAt(int64_t position, void* buffer, int32_t count) override;
  // Fails with -1 when the file would pass kMaxSize or memory runs out.
  int32_t WriteAt(int64_t position, const void* buffer, int32_t count) override;
  bool Truncate(int64_t size) override;

 private:
  // Grows the capacity to hold `size` bytes; false (OS error recorded) beyond
  // kMaxSize or when memory runs out.
  bool Reserve(int64_t size);
  // Zeros the bytes from the end up to `position` when it lies beyond the end.
  void ZeroGap(int64_t position);
  // Calls `visit(bytes, length)` for each piece of [position, position + count)
  // in chunk order. Requires the range to lie within the capacity.
  template <typename Visit>
  void ForEachPiece(int64_t position, int64_t count, Visit&& visit);

  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  int64_t size_ = 0;
};

}  // namespace tessil
