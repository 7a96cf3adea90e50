// TSafeObject: base of objects whose references arrive from outside (remote
// handles, component pointers) and must be checked before use. It carries a
// validity mark that its destructor clears.
#pragma once

#include <array>
#include <cstdint>

namespace tessil {

class TSafeObject {
 public:
  TSafeObject();
  virtual ~TSafeObject();

  // True only for a non-null object whose mark is intact.
  static bool IsValid(const TSafeObject* object);

 private:
  // A short string: length byte, then the default engine signature.
  std::array<uint8_t, 16> mark_{};
};

}  // namespace tessil
