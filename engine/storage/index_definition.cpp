/*
 * Encodes and decodes the 768-byte index definition record, builds the default RecordID primary
 * index, and gives the number of key bytes each field contributes. Encode zero-fills the record
 * and writes at most 128 field numbers, each with its descending flag. Decode reads the stored
 * count back, clamped to 128, and clamps the compression byte to kFull.
 */
#include "engine/storage/index_definition.h"

#include <algorithm>

#include "consts/data_types.h"
#include "engine/core/coding.h"
#include "engine/storage/short_string_field.h"

namespace tessil {
namespace {

constexpr size_t kNameAt = 0;
constexpr size_t kNameWidth = 61;
// Bytes 63 to 125, between the key size and the flags, are left zero.
constexpr size_t kKeySizeAt = 61;
constexpr size_t kHasDescendingAt = 126;
constexpr size_t kCaseInsensitiveAt = 127;
constexpr size_t kUniqueAt = 128;
constexpr size_t kCompressionAt = 129;
constexpr size_t kFieldCountAt = 130;
constexpr size_t kDescendingFlagsAt = 131;
constexpr size_t kFieldsAt = 259;
constexpr size_t kFullTextAt = 515;
static_assert(kDescendingFlagsAt + kMaxIndexFields == kFieldsAt);
static_assert(kFieldsAt + 2 * kMaxIndexFields == kFullTextAt);
static_assert(kFullTextAt + 1 + 252 == kIndexDefinitionSize);

// A BCD field adds 8 bytes to a key whatever its stored size.
constexpr uint16_t kBcdKeyPartSize = 8;

}  // namespace

void TIndexDefinition::Encode(std::span<uint8_t> out) const {
  std::fill(out.begin(), out.begin() + kIndexDefinitionSize, 0);
  uint8_t* p = out.data();
  StoreShortString(p + kNameAt, kNameWidth, name);
  StoreLE<uint16_t>(p + kKeySizeAt, key_size);
  p[kHasDescendingAt] = has_descending ? 1 : 0;
  p[kCaseInsensitiveAt] = case_insensitive ? 1 : 0;
  p[kUniqueAt] = unique ? 1 : 0;
  p[kCompressionAt] = static_cast<uint8_t>(compression);
  // Fields beyond 128 are dropped here; KeySizeOf rejects such a list before it reaches this
  // point.
  const size_t count = std::min(fields.size(), kMaxIndexFields);
  p[kFieldCountAt] = static_cast<uint8_t>(count);
  for (size_t i = 0; i < count; ++i) {
    // When `descending` is shorter than `fields`, the missing flags are written as ascending.
    p[kDescendingFlagsAt + i] = i < descending.size() && descending[i] ? 1 : 0;
    StoreLE<uint16_t>(p + kFieldsAt + 2 * i, fields[i]);
  }
  p[kFullTextAt] = full_text ? 1 : 0;
}

TIndexDefinition TIndexDefinition::Decode(std::span<const uint8_t> in) {
  const uint8_t* p = in.data();
  TIndexDefinition index;
  index.name = LoadShortString(p + kNameAt, kNameWidth);
  index.key_size = LoadLE<uint16_t>(p + kKeySizeAt);
  index.has_descending = p[kHasDescendingAt] != 0;
  index.case_insensitive = p[kCaseInsensitiveAt] != 0;
  index.unique = p[kUniqueAt] != 0;
  // Compression bytes above 3 are read as kFull.
  index.compression = static_cast<TKeyCompression>(std::min<uint8_t>(p[kCompressionAt], 3));
  const size_t count = std::min<size_t>(p[kFieldCountAt], kMaxIndexFields);
  for (size_t i = 0; i < count; ++i) {
    index.fields.push_back(LoadLE<uint16_t>(p + kFieldsAt + 2 * i));
    index.descending.push_back(p[kDescendingFlagsAt + i] != 0);
  }
  index.full_text = p[kFullTextAt] != 0;
  return index;
}

TIndexDefinition RecordIDIndex() {
  TIndexDefinition index;
  // The +1 counts the flag byte, as KeySizeOf also does: 4 + 1 = 5.
  index.key_size = KeyPartSize(RecordIDField()) + 1;
  index.unique = true;
  index.fields = {kRecordIDFieldNumber};
  index.descending = {false};
  return index;
}

uint16_t KeyPartSize(const TFieldDefinition& field) {
  return field.data_type == kTypeBcd ? kBcdKeyPartSize : field.stored_size;
}

}  // namespace tessil
