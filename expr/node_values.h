// Reading and writing the value of an expression node in the record formats
// (Data holds it, size says how many bytes), without allocating: the way the
// evaluator and its functions reach their operands and store their results.
//
// Readers take the value as its type says and read a value never stored (a
// buffer too small for the type) as zero. Writers keep the node's type,
// subtype and scale, which the checker settled; they only set the value, its
// size and the NULL flag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessil {

class TExpToken;

// How the comparison and arithmetic rules see a type.
enum class TValueClass : uint8_t {
  Untyped,    // the NULL keyword
  Character,  // String, BLOB
  Integer,    // SmallInt, Integer, Word, LargeInt
  Float,
  Bcd,
  Boolean,
  Date,
  Time,
  Timestamp,
  Bytes,  // Bytes, VarBytes
  Other,
};
TValueClass ClassOf(uint8_t data_type);
inline bool IsNumberClass(TValueClass value_class) {
  return value_class == TValueClass::Integer || value_class == TValueClass::Float ||
         value_class == TValueClass::Bcd;
}

// --- reading -------------------------------------------------------------------
// A String up to its first NUL within `size`; a BLOB's contents (a Memo
// without its NUL); empty for NULL and for other types.
std::string_view TextOf(const TExpToken& node);
// The raw value bytes: `size` of them, at most what the buffer holds.
std::span<const uint8_t> BytesOf(const TExpToken& node);
// SmallInt, Word, Boolean, Integer, Date, Time and LargeInt values.
int64_t IntegerOf(const TExpToken& node);
// Float and Timestamp values.
double RealOf(const TExpToken& node);
// Any number as an extended real (a BCD through its fixed-point value).
long double NumberOf(const TExpToken& node);
// Any number as a fixed-point value; none when it does not fit.
std::optional<int64_t> FixedOf(const TExpToken& node);
// A condition's value: a number or Boolean other than zero; NULL is false.
bool IsTrue(const TExpToken& node);

// --- writing -------------------------------------------------------------------
// NULL: the flag set and the value's `size` bytes zeroed.
void StoreNull(TExpToken& node);
// An integer in the width of the node's type (SmallInt, Word and Boolean 2,
// Integer, Date and Time 4, LargeInt 8); a Boolean stores 1 for non-zero.
void StoreInteger(TExpToken& node, int64_t value);
// A Float or Timestamp value.
void StoreReal(TExpToken& node, double value);
// A BCD value rounded to the node's scale; NULL when it leaves the range.
void StoreFixed(TExpToken& node, int64_t fixed);
// A String: the text and its NUL, `size` = length + 1.
void StoreText(TExpToken& node, std::string_view text);
// A BLOB's contents; a Memo adds its NUL.
void StoreBlob(TExpToken& node, std::string_view contents);
// The value of `source` (bytes, size, NULL flag) as it is, whatever its type.
void StoreCopy(TExpToken& node, const TExpToken& source);

// memcpy that may be given an empty range without a buffer.
void CopyBytes(uint8_t* out, const void* in, size_t count);

// Whether `value` fits the integer type `data_type` (SmallInt, Word, Integer,
// Date, Time, LargeInt; Boolean takes any).
bool FitsInteger(uint8_t data_type, int64_t value);

}  // namespace tessil
