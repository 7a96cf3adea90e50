// TBuiltOnce: a value that is built on first use and afterwards read by any
// number of threads without taking a lock.
//
// States: empty -> built. The first Get() builds the value under a mutex and
// publishes its address with release order; later calls see the address with
// one acquire load. A build that throws leaves the holder empty, so the next
// Get() tries again.
//
// Invariant: once published, the value neither changes nor moves until the
// holder is destroyed.
#pragma once

#include <atomic>
#include <cassert>
#include <memory>
#include <mutex>

namespace tessil {

template <typename T, typename Deleter = std::default_delete<T>>
class TBuiltOnce {
 public:
  TBuiltOnce() = default;
  TBuiltOnce(const TBuiltOnce&) = delete;
  TBuiltOnce& operator=(const TBuiltOnce&) = delete;

  // The value; `build` (returning std::unique_ptr<T, Deleter>, never null) is
  // called the first time only. Exceptions of `build` pass to the caller.
  template <typename Build>
  const T& Get(Build&& build) const {
    if (const T* value = published_.load(std::memory_order_acquire)) return *value;
    std::lock_guard guard(lock_);
    if (!owned_) {
      owned_ = build();
      assert(owned_ && "Invariant: a build yields a value or throws");
      published_.store(owned_.get(), std::memory_order_release);
    }
    return *owned_;
  }

 private:
  mutable std::mutex lock_;
  mutable std::unique_ptr<T, Deleter> owned_;
  mutable std::atomic<const T*> published_{nullptr};
};

}  // namespace tessil
