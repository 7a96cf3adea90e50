// The engine's version as files and streams record it: the version number
// scaled by 10,000 (4.24 is 42400), stored as a 64-bit integer.
#pragma once

#include <cstdint>

namespace tessil {

inline constexpr int64_t kEngineVersionNumber = 42400;

}  // namespace tessil
