// TIndexDefinition: one index of a table as its 768-byte definition record
// describes it. The index file keeps 32: the primary index (0), up to 30
// secondary indexes and the full-text index (31).
//
// Definition record: name (61) | key size (2) | reserved (63) |
// has descending (1) | case-insensitive (1) | unique (1) | compression (1) |
// field count (1) | descending flags (128) | field numbers (128 x 2) |
// full-text (1) | reserved (252).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/field_definition.h"

namespace tessil {

inline constexpr size_t kIndexDefinitionSize = 768;
inline constexpr size_t kMaxIndexFields = 128;
inline constexpr size_t kIndexDefinitionCount = 32;
inline constexpr uint8_t kPrimaryIndex = 0;
inline constexpr uint8_t kMaxSecondaryIndexes = 30;
inline constexpr uint8_t kFullTextIndex = 31;
inline constexpr uint16_t kRecordIDKeyTieSize = 4;
inline constexpr uint16_t kMaxKeySize = 4106;
inline constexpr const char* kFullTextIndexName = "Sys Text";
// How errors name the primary index, whose stored name is empty.
inline constexpr const char* kPrimaryIndexDisplayName = "Primary";
inline constexpr uint16_t kFullTextKeySize = 68;

enum class TKeyCompression : uint8_t { kNone = 0, kDuplicate = 1, kTrailing = 2, kFull = 3 };

struct TIndexDefinition {
  std::string name;
  uint16_t key_size = 0;
  bool has_descending = false;
  bool case_insensitive = false;
  bool unique = false;
  TKeyCompression compression = TKeyCompression::kNone;
  std::vector<uint16_t> fields;  // field numbers, at most 128
  std::vector<bool> descending;  // one flag per field
  bool full_text = false;

  void Encode(std::span<uint8_t> out) const;
  // Any bytes give a definition: counts beyond their fields are cut.
  static TIndexDefinition Decode(std::span<const uint8_t> in);

  bool operator==(const TIndexDefinition&) const = default;
};

// The primary index of a table created without key fields: RecordID,
// ascending, case-sensitive, unique, uncompressed.
TIndexDefinition RecordIDIndex();

// The bytes a field adds to a key, its flag byte not counted: the stored size,
// 8 for BCD, 4 for RecordID, 16 for RecordHash.
uint16_t KeyPartSize(const TFieldDefinition& field);

}  // namespace tessil
