// TUninitializedAllocator: an allocator whose default construction leaves
// trivial values as they are, so that growing a vector of bytes with
// resize() does not zero what the caller writes in full anyway.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tessil {

template <typename T>
class TUninitializedAllocator : public std::allocator<T> {
  static_assert(std::is_trivially_default_constructible_v<T>);

 public:
  template <typename U>
  struct rebind {
    using other = TUninitializedAllocator<U>;
  };

  TUninitializedAllocator() = default;
  template <typename U>
  explicit TUninitializedAllocator(const TUninitializedAllocator<U>& /*other*/) {}

  template <typename U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

}  // namespace tessil
