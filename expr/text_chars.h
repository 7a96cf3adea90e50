// Walking UTF-8 text a character (code point) at a time, as the string
// functions and LIKE count characters. Ill-formed bytes count as one
// character each and read as U+FFFD.
#pragma once

#include <unicode/utf8.h>

#include <cstddef>
#include <string_view>

namespace tessil {

// The character at `offset`; moves `offset` past it. Requires offset < size.
inline char32_t NextChar(std::string_view text, size_t& offset) {
  UChar32 c = 0;
  int32_t i = static_cast<int32_t>(offset);
  U8_NEXT_OR_FFFD(text.data(), i, static_cast<int32_t>(text.size()), c);
  offset = static_cast<size_t>(i);
  return static_cast<char32_t>(c);
}

// The byte offset just past the first `count` characters (the size when the
// text has fewer).
inline size_t CharOffset(std::string_view text, size_t count) {
  size_t offset = 0;
  for (; count > 0 && offset < text.size(); --count)
    NextChar(text, offset);
  return offset;
}

inline size_t CharCount(std::string_view text) {
  size_t count = 0;
  for (size_t offset = 0; offset < text.size(); ++count)
    NextChar(text, offset);
  return count;
}

}  // namespace tessil
