/*
 * Tests a record against wanted values field by field. Matches stops at the first field that
 * differs, and it flags only the last field so that a partial string length applies there alone.
 * Each field settles NULLs first, then compares by its data type.
 */
#include "engine/cursors/locate_matcher.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "consts/data_types.h"
#include "engine/locale/collation.h"
#include "engine/storage/record_values.h"

namespace tessil {
namespace {

// A String value up to its terminating zero.
std::string_view TextOf(const TFieldDefinition& field, const uint8_t* record) {
  const std::span<const uint8_t> bytes = FieldBytes(field, record);
  const auto* chars = reinterpret_cast<const char*>(bytes.data());
  // strnlen bounds the scan by the field's size, so a value that fills its field with no zero ends
  // at the field's end.
  return {chars, strnlen(chars, bytes.size())};
}

}  // namespace

TLocateMatcher::TLocateMatcher(std::vector<const TFieldDefinition*> fields, const uint8_t* values,
                               uint32_t partial_length, bool case_insensitive, uint32_t locale)
    : fields_(std::move(fields)),
      values_(values),
      partial_length_(partial_length),
      case_insensitive_(case_insensitive),
      locale_(locale) {}

bool TLocateMatcher::Matches(const uint8_t* record) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    // The last field is the one where i + 1 equals the field count. For fields {A, B} with
    // partial_length 3, only B's strings are compared over their first 3 characters.
    if (!FieldMatches(*fields_[i], record, i + 1 == fields_.size())) return false;
  }
  return true;
}

bool TLocateMatcher::FieldMatches(const TFieldDefinition& field, const uint8_t* record,
                                  bool last) const {
  const bool wanted_null = IsFieldNull(field, values_);
  // A NULL on either side decides the result here, so the typed comparisons below only ever see
  // two values.
  if (wanted_null || IsFieldNull(field, record)) return wanted_null && IsFieldNull(field, record);
  switch (field.data_type) {
    case kTypeString: {
      const size_t length = last ? partial_length_ : 0;
      return CompareStrings(locale_, TextOf(field, record), TextOf(field, values_),
                            case_insensitive_, length) == 0;
    }
    case kTypeFloat:
    case kTypeTimestamp:
      return GetFloatField(field, record) == GetFloatField(field, values_);
    case kTypeBcd:
      return GetBcdField(field, record) == GetBcdField(field, values_);
    default: {
      const std::span<const uint8_t> have = FieldBytes(field, record);
      const std::span<const uint8_t> want = FieldBytes(field, values_);
      return std::equal(have.begin(), have.end(), want.begin(), want.end());
    }
  }
}

}  // namespace tessil
