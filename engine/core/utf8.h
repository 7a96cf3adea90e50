// Small UTF-8 helpers shared by every layer that stores text in fixed sizes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessil {

// True for the bytes that continue a multi-byte UTF-8 character.
inline bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The longest prefix of `text` of at most `max_bytes` bytes that does not end
// inside a UTF-8 character.
inline std::string_view Utf8Prefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  while (end > 0 && IsUtf8Continuation(static_cast<unsigned char>(text[end])))
    --end;
  return text.substr(0, end);
}

// A short string: at most 255 bytes, cut on a character boundary.
inline std::string ShortString(std::string_view text) {
  return std::string(Utf8Prefix(text, 255));
}

}  // namespace tessil
