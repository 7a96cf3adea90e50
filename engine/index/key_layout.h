// TKeyLayout: how the keys of one index are built from records and how they
// compare, taken once from the index definition, the table's fields and its
// locale.
//
// A key is, per index field, a flag byte (1: a value, 0: NULL) followed by the
// field's key part; a non-unique index appends the RecordID. The parts are
// encoded so that bytes compare in value order; only String parts under a
// locale other than 0 compare through the locale's collation, and descending
// fields invert the result of their own part. The full-text key is a flag
// byte, the field number, a 61-byte word and the RecordID.
//
// Invariant: the parts and comparison segments lie inside KeySize() bytes;
// the constructor refuses any definition for which they would not.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/storage/index_definition.h"

namespace tessil {

class TDataFile;

// The next `Word` of `a` and `b` compared as big-endian: -1, 0 or 1.
template <typename Word>
inline int CompareWord(const uint8_t* a, const uint8_t* b) {
  Word x;
  Word y;
  std::memcpy(&x, a, sizeof(Word));
  std::memcpy(&y, b, sizeof(Word));
  if (x == y) return 0;
  if constexpr (sizeof(Word) == sizeof(uint64_t)) {
    return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  } else {
    return __builtin_bswap32(x) < __builtin_bswap32(y) ? -1 : 1;
  }
}

// Unsigned bytes compared eight and four at a time: keys are short, and a
// call to memcmp costs more than the comparison.
inline int CompareBytes(const uint8_t* a, const uint8_t* b, uint32_t length) {
  for (; length >= sizeof(uint64_t); length -= sizeof(uint64_t)) {
    if (const int order = CompareWord<uint64_t>(a, b)) return order;
    a += sizeof(uint64_t);
    b += sizeof(uint64_t);
  }
  if (length >= sizeof(uint32_t)) {
    if (const int order = CompareWord<uint32_t>(a, b)) return order;
    a += sizeof(uint32_t);
    b += sizeof(uint32_t);
    length -= sizeof(uint32_t);
  }
  for (; length > 0; --length, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

inline constexpr uint32_t kTextWordSize = 61;

class TKeyLayout {
 public:
  // Raises 8965 (TESSIL_INDEXCORRUPT) naming the table when `definition` does
  // not describe a key of its table: a missing or BLOB field, or a key size
  // other than the sum of its parts, or too large for the index pages.
  TKeyLayout(const TIndexDefinition& definition, const TDataFile& data_file);

  uint16_t KeySize() const { return key_size_; }
  uint32_t Locale() const { return locale_; }

  // Writes the key of `record` (a whole record of the table) to `key`
  // (KeySize() bytes). Requires an index that is not the full-text index.
  void BuildKey(const uint8_t* record, uint8_t* key) const;
  // Writes the full-text key of `word` in field `field_number` of the record
  // with `record_id`. Requires the full-text index.
  void BuildTextKey(uint16_t field_number, std::string_view word, int32_t record_id,
                    uint8_t* key) const;

  // -1, 0 or 1 as `a` sorts before, with or after `b`, comparing their first
  // `length` bytes (at most KeySize()).
  int Compare(const uint8_t* a, const uint8_t* b, uint32_t length) const;
  int Compare(const uint8_t* a, const uint8_t* b) const {
    return bytewise_ ? CompareBytes(a, b, key_size_) : Compare(a, b, key_size_);
  }

 private:
  // One field's place in the key and what its value is made of.
  struct TPart {
    uint8_t data_type;
    bool pseudo;
    uint16_t record_offset;
    uint16_t stored_size;
    uint16_t key_offset;  // of the flag byte
    uint16_t size;        // of the key part, flag byte not counted
  };
  // A run of key bytes compared one way.
  struct TSegment {
    uint16_t offset;
    uint16_t length;
    bool text;  // through the locale's collation
    bool descending;
  };

  void AddField(const TFieldDefinition& field, bool descending, uint16_t& offset);
  void AddSegment(uint16_t offset, uint16_t length, bool text, bool descending);
  void BuildPart(const TPart& part, const uint8_t* record, uint8_t* out) const;
  void BuildText(const uint8_t* value, size_t size, uint8_t* out, size_t room) const;
  [[noreturn]] void RaiseCorrupt() const;

  std::string table_;
  uint32_t locale_;
  uint16_t key_size_;
  bool unique_;
  bool case_insensitive_;
  bool full_text_;
  bool bytewise_ = false;
  std::vector<TPart> parts_;
  std::vector<TSegment> segments_;
};

}  // namespace tessil
