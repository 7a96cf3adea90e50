// Wiping of memory that held secrets (key schedules, digests of passwords), in
// a way the compiler may not drop as a dead store.
#pragma once

#include <cstddef>
#include <cstring>

namespace tessil {

inline void SecureWipe(void* data, size_t length) {
  if (length > 0) explicit_bzero(data, length);
}

}  // namespace tessil
