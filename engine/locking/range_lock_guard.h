// TRangeLockGuard: owns one byte range locked on an engine file until it is
// released, kept or destroyed. A guard that goes out of scope unreleased (an
// error path) unlocks quietly: a refusal there means nothing is held.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/files/engine_file.h"

namespace tessil {

class TRangeLockGuard {
 public:
  // Holds nothing.
  TRangeLockGuard() = default;
  // Adopts the range `length` bytes at `offset`, already locked on `file`.
  TRangeLockGuard(TEngineFile& file, int64_t offset, int64_t length)
      : file_(&file), offset_(offset), length_(length) {}
  ~TRangeLockGuard() { Release(); }
  TRangeLockGuard(TRangeLockGuard&& other) noexcept { *this = std::move(other); }
  TRangeLockGuard& operator=(TRangeLockGuard&& other) noexcept {
    Release();
    file_ = std::exchange(other.file_, nullptr);
    offset_ = other.offset_;
    length_ = other.length_;
    return *this;
  }

  bool Holds() const { return file_ != nullptr; }
  int64_t Offset() const { return offset_; }
  // Unlocks now; false when the range was held and the unlock was refused.
  bool Release() {
    TEngineFile* file = std::exchange(file_, nullptr);
    return file == nullptr || file->SetRangeLock(false, length_, offset_);
  }
  // Leaves the range locked; its new owner releases it.
  void Keep() { file_ = nullptr; }

 private:
  TEngineFile* file_ = nullptr;
  int64_t offset_ = 0;
  int64_t length_ = 0;
};

}  // namespace tessil
