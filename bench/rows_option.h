// The "--rows=N" option of the benchmarks that take a row count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tessil {

inline constexpr const char* kRowsOption = "--rows=";

// Takes "--rows=N" out of the arguments into `rows`; false for a count
// outside [minimum, INT32_MAX].
inline bool TakeRowsOption(int& argc, char** argv, uint32_t minimum, uint32_t& rows) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kRowsOption, std::strlen(kRowsOption)) != 0) continue;
    const long count = std::strtol(argv[i] + std::strlen(kRowsOption), nullptr, 10);
    if (count < long(minimum) || count > long(INT32_MAX)) return false;
    rows = uint32_t(count);
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    return true;
  }
  return true;
}

}  // namespace tessil
