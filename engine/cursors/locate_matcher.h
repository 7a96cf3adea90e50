// TLocateMatcher: whether a record holds given values in given fields, the
// test a locate applies record by record when no index can answer it.
//
// Two NULLs match; a NULL never matches a value. Strings compare through
// the table's locale, without regard to case when asked, the last field
// over its first `partial_length` characters when that is above 0. Floats
// and timestamps compare as numbers, BCD values by their decimal value,
// everything else by its stored bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/field_definition.h"

namespace tessil {

class TLocateMatcher {
 public:
  // `fields` and `values` (a record holding the wanted values) must outlive
  // the matcher.
  TLocateMatcher(std::vector<const TFieldDefinition*> fields, const uint8_t* values,
                 uint32_t partial_length, bool case_insensitive, uint32_t locale);

  bool Matches(const uint8_t* record) const;

 private:
  bool FieldMatches(const TFieldDefinition& field, const uint8_t* record, bool last) const;

  std::vector<const TFieldDefinition*> fields_;
  const uint8_t* values_;
  uint32_t partial_length_;
  bool case_insensitive_;
  uint32_t locale_;
};

}  // namespace tessil
