// The LIKE match: "%" stands for any run of characters, "_" for any one
// character, and the escape character makes the next pattern character
// literal. Characters are code points; two of them match when they are equal
// or when the locale's case-sensitive character compare finds them equal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessil {

// Whether `value` matches `pattern`. An escape character at the very end of
// the pattern stands for itself.
bool LikeMatch(std::string_view value, std::string_view pattern, std::optional<char32_t> escape,
               uint32_t locale);

}  // namespace tessil
