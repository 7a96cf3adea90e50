// Short strings inside fixed-width fields of file records: one length byte,
// then the characters, the rest of the field zero.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/utf8.h"

namespace tessil {

// Writes `text` into the `width`-byte field at `out`, cut to `width` - 1
// bytes on a character boundary.
inline void StoreShortString(uint8_t* out, size_t width, std::string_view text) {
  const std::string_view cut = Utf8Prefix(text, width - 1);
  out[0] = static_cast<uint8_t>(cut.size());
  std::copy(cut.begin(), cut.end(), out + 1);
  std::fill(out + 1 + cut.size(), out + width, 0);
}

// Reads the short string of the `width`-byte field at `in`; a length byte
// beyond the field is cut to it.
inline std::string LoadShortString(const uint8_t* in, size_t width) {
  const size_t length = std::min<size_t>(in[0], width - 1);
  return std::string(reinterpret_cast<const char*>(in + 1), length);
}

}  // namespace tessil
