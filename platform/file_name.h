// How the engine compares file names: blanks at both ends do not count, and
// neither does letter case (simple Unicode case folding of UTF-8 text).
#pragma once

#include <string_view>

namespace tessil {

// `name` without the blanks and control characters at either end.
std::string_view TrimFileName(std::string_view name);

// Three-way comparison of two names without regard to letter case: negative,
// 0 or positive. A byte that is not part of valid UTF-8 compares by its value
// and never equals a character, so the order is total and stable.
int CompareFileNames(std::string_view left, std::string_view right);

}  // namespace tessil
