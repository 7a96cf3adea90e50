// Conversion of values between the field types, as CAST, the conditional
// functions, INSERT and UPDATE values and table restructuring need it. Values
// are in the record formats; text goes through the canonical forms of
// text_forms.h.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace tessil {

class TExpToken;

// The most bytes of a value that a conversion looks at.
inline constexpr uint32_t kConvertedValueSize = 513;

struct TValueType {
  uint8_t data_type = 0;
  uint32_t size = 0;
  uint8_t scale = 0;
};

// Converts the value of type `from` at the start of `buffer` in place to type
// `to`. Returns false, with the buffer's first max(from.size, to.size) bytes
// zeroed, when the value has no form in the target type: text that does not
// read as one, a number outside the target's range, a text form longer than
// the target String, or a pair of types without a conversion. A String
// target is cut to its size on a character boundary. Requires `buffer` to
// hold both sizes.
bool ConvertValue(const TValueType& from, std::span<uint8_t> buffer, const TValueType& to);

// Gives `target` the value of `source` converted to the target's own type,
// size and scale: NULL stays NULL; a BLOB on either side is copied as bytes
// (cut to the size of a String target); otherwise the first 513 bytes are
// converted, and a failed conversion gives NULL.
void AssignValue(TExpToken& target, const TExpToken& source);

// A value of `source` in the type, subtype, size and scale given, when the
// conversion keeps it exactly (the two compare equal under `locale`, and
// neither or both are Boolean); none
// (null) for a NULL or a value that changes.
std::unique_ptr<TExpToken> ExactValue(const TExpToken& source, uint8_t data_type, uint8_t sub_type,
                                      uint32_t size, uint8_t scale, uint32_t locale);

}  // namespace tessil
