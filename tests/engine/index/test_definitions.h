// Field and index definitions in one call, for the storage and index tests,
// the index benchmark and the seed table of the table fuzzer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace tessil {

inline TFieldDefinition MakeField(uint16_t number, std::string name, uint8_t type,
                                  uint16_t size = 0, uint8_t sub_type = 0) {
  TFieldDefinition field;
  field.field_number = number;
  field.name = std::move(name);
  field.data_type = type;
  field.declared_size = size;
  field.sub_type = sub_type;
  return field;
}

// An index over `fields` (descending where `descending` says so).
inline TIndexDefinition MakeIndex(std::string name, std::vector<uint16_t> fields, bool unique,
                                  TKeyCompression compression = TKeyCompression::kNone,
                                  std::vector<bool> descending = {}) {
  TIndexDefinition index;
  index.name = std::move(name);
  index.fields = std::move(fields);
  index.unique = unique;
  index.compression = compression;
  index.descending = std::move(descending);
  return index;
}

}  // namespace tessil
