// TTableDefinition: everything a table is created or restructured from — its
// fields, its indexes and its attributes — and the checks that keep a
// definition within the limits of the file formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace tessil {

class TDataPassword;

inline constexpr uint16_t kMaxFieldCount = 1024;
inline constexpr uint16_t kMaxBlobFieldCount = 128;
inline constexpr uint32_t kMaxRecordSize = 65535;  // exclusive
inline constexpr uint32_t kMinIndexPageSize = 1024;
inline constexpr uint32_t kMaxIndexPageSize = 16384;
inline constexpr uint32_t kDefaultIndexPageSize = 4096;
inline constexpr uint32_t kMinBlobBlockSize = 64;
inline constexpr uint32_t kMaxBlobBlockSize = 65536;
inline constexpr uint32_t kDefaultBlobBlockSize = 512;
inline constexpr size_t kMaxPasswordLength = 128;

struct TTableAttributes {
  uint32_t locale_id = 0;
  uint16_t user_major_version = 0;
  uint16_t user_minor_version = 0;
  bool encrypted = false;
  std::string password;
  // A password the session knows already (a copy keeps its source's), used
  // in place of `password`; it must outlive the table.
  const TDataPassword* known_password = nullptr;
  std::string description;
  uint32_t index_page_size = kDefaultIndexPageSize;
  uint32_t blob_block_size = kDefaultBlobBlockSize;
  int32_t last_autoinc_value = 0;
};

struct TTableDefinition {
  std::vector<TFieldDefinition> fields;
  // The primary index first, then the secondary indexes.
  std::vector<TIndexDefinition> indexes{TIndexDefinition{}};
  TIndexDefinition full_text;
  TTableAttributes attributes;
};

// A limit broken: its error code (0 for none) and the field it names.
struct TLimitError {
  uint16_t code = 0;
  std::string field;
};

// The first limit that `fields` break, taken as they are (names not trimmed):
// 10038 field name, 10000 field type, size or compression, 9498 BLOB count,
// 9477 record size. A data file's stored fields must keep them too.
TLimitError FieldLimitError(const std::vector<TFieldDefinition>& fields);

// Checks `definition` and completes it: sizes rounded up to multiples of 8,
// names trimmed, field layout, key sizes, the default primary index and the
// full-text definition. Returns the record size. Raises, naming
// `table_name`: 10015 bad password, 15878 unknown locale, 9492 field count,
// 9487 index page size or index count, 9498 BLOB block size or BLOB count,
// 10038 field name, 10000 field type or size, 9477 record size, 10022/10027
// index names, 10023 unknown index field, 12292 BLOB index field, 10026 key
// size.
uint32_t ValidateTableDefinition(TTableDefinition& definition, std::string_view table_name);

// The key size of `index` over `fields`, including the tie-break of a
// non-unique index; raises 10023, 12292 or 10026 as above.
uint16_t KeySizeOf(TIndexDefinition& index, const std::vector<TFieldDefinition>& fields,
                   uint32_t index_page_size, std::string_view table_name);

// True for a name of 1 to 60 characters whose first character is a letter,
// an underscore or a byte from 128 to 254. Requires a trimmed name.
bool IsValidObjectName(std::string_view name);

}  // namespace tessil
