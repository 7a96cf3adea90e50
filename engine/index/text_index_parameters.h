// TTextIndexParameters: the stop words, space characters and include
// characters of a table's full-text index, and the byte stream that stores
// them on the index file's parameter pages:
//   word count (4) | per word: length (4), characters |
//   32 (4) | space set (32) | 32 (4) | include set (32)
// little-endian; bit n of byte n div 8 of a set stands for character n.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/locale/locale_string_list.h"
#include "engine/locale/text_index_words.h"

namespace tessil {

struct TTextIndexParameters {
  // The engine's defaults under `locale`.
  explicit TTextIndexParameters(uint32_t locale);

  // Sorted case-insensitively under the table's locale, without duplicates.
  TLocaleStringList stop_words;
  TCharSet space_chars;
  TCharSet include_chars;

  std::vector<uint8_t> Encode() const;
  // The parameters in `stream`; nullopt when the stream is damaged (a count
  // or length beyond it, a set that is not 32 bytes).
  static std::optional<TTextIndexParameters> Decode(uint32_t locale,
                                                    std::span<const uint8_t> stream);
};

}  // namespace tessil
