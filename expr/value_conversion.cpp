/*
 * Converts a value held in record format from one field type to another, in place in its buffer,
 * and builds token assignment and exact-value checks on top of that. ConvertPair picks a path from
 * the pair of types. The same type needs at most a String cut. Byte types are copied raw. A String
 * source is parsed by ReadText. Any other source is decoded by ReadScalar into a TScalar and then
 * written as text, as a number by WriteNumber, or as a date or time by WriteDateTime. ConvertValue
 * zeroes the buffer on any failure, and AssignValue and ExactValue work through a bounded local
 * buffer.
 */
#include "expr/value_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "consts/data_types.h"
#include "engine/core/bcd.h"
#include "engine/core/coding.h"
#include "engine/core/utf8.h"
#include "expr/comparisons.h"
#include "expr/exp_token.h"
#include "expr/fixed_point.h"
#include "expr/node_values.h"
#include "expr/text_forms.h"

namespace tessil {
namespace {

// A number, Boolean, date or time read from a buffer.
struct TScalar {
  TValueClass value_class = TValueClass::Other;
  int64_t integer = 0;               // integers, Boolean, Date, Time
  long double real = 0;              // Float, Timestamp, BCD
  // None when BcdToFixed gives none; ScalarText, WholeOf and FixedOfScalar then give none as well.
  std::optional<int64_t> fixed = 0;  // BCD
};

// Widens by stored width: SmallInt is signed 16-bit, Word and Boolean unsigned 16-bit, and
// LargeInt 64-bit. Every other type, including Date and Time sent here by ReadScalar, is read as
// signed 32-bit.
int64_t LoadInteger(uint8_t data_type, const uint8_t* in) {
  switch (data_type) {
    case kTypeSmallInt:
      return LoadLE<int16_t>(in);
    case kTypeWord:
    case kTypeBoolean:
      return LoadLE<uint16_t>(in);
    case kTypeLargeInt:
      return LoadLE<int64_t>(in);
    default:
      return LoadLE<int32_t>(in);
  }
}

// A BCD also gets real = fixed / kFixedUnit, or 0 when its fixed form is none, so the Float and
// Boolean writers can read it from real.
TScalar ReadScalar(const TValueType& from, const uint8_t* in) {
  TScalar scalar{ClassOf(from.data_type)};
  switch (scalar.value_class) {
    case TValueClass::Float:
    case TValueClass::Timestamp:
      scalar.real = LoadLE<double>(in);
      break;
    case TValueClass::Bcd:
      scalar.fixed = BcdToFixed(in);
      scalar.real = scalar.fixed ? static_cast<long double>(*scalar.fixed) / kFixedUnit : 0;
      break;
    default:
      scalar.integer = LoadInteger(from.data_type, in);
  }
  return scalar;
}

// Needs room for the text plus a terminating zero, so a 10-byte text fits only a String of size 11
// or more. The whole target is zeroed first, so the tail is zero padding.
bool WriteText(std::string_view text, std::span<uint8_t> out, const TValueType& to) {
  if (to.size == 0 || text.size() + 1 > to.size) return false;
  std::memset(out.data(), 0, to.size);
  std::memcpy(out.data(), text.data(), text.size());
  return true;
}

// The text form of a scalar; none for a date or time outside its range.
std::optional<std::string> ScalarText(const TScalar& scalar) {
  switch (scalar.value_class) {
    case TValueClass::Integer:
      return std::to_string(scalar.integer);
    case TValueClass::Float:
      return FloatToText(static_cast<double>(scalar.real));
    case TValueClass::Bcd:
      return scalar.fixed ? std::optional(CurrencyToText(*scalar.fixed)) : std::nullopt;
    case TValueClass::Boolean:
      return BooleanToText(scalar.integer != 0);
    case TValueClass::Date:
      return IsValidDay(scalar.integer) ? std::optional(DateToText(int32_t(scalar.integer)))
                                        : std::nullopt;
    case TValueClass::Time:
      return IsValidTimeOfDay(scalar.integer) ? std::optional(TimeToText(int32_t(scalar.integer)))
                                              : std::nullopt;
    case TValueClass::Timestamp:
      return IsValidTimestamp(double(scalar.real))
                 ? std::optional(TimestampToText(double(scalar.real)))
                 : std::nullopt;
    default:
      return std::nullopt;
  }
}

// The integer part of a number, Boolean 1 or 0; none when it has none.
std::optional<int64_t> WholeOf(const TScalar& scalar) {
  // A Boolean becomes 0 or 1, so any nonzero stored word counts as true. A Float is truncated
  // toward zero (-2.7 gives -2) and then passed to WholeToInteger, whose none carries through.
  // Dividing a BCD fixed value by kFixedUnit also truncates toward zero.
  switch (scalar.value_class) {
    case TValueClass::Integer:
    case TValueClass::Boolean:
      return scalar.value_class == TValueClass::Boolean ? int64_t(scalar.integer != 0)
                                                        : scalar.integer;
    case TValueClass::Float:
      return WholeToInteger(std::trunc(scalar.real));
    case TValueClass::Bcd:
      return scalar.fixed ? std::optional(*scalar.fixed / kFixedUnit) : std::nullopt;
    default:
      return std::nullopt;
  }
}

// Date, Time and Timestamp reach the default branch, where WholeOf gives none, so they have no
// fixed form.
std::optional<int64_t> FixedOfScalar(const TScalar& scalar) {
  switch (scalar.value_class) {
    case TValueClass::Float:
      return FixedFromReal(scalar.real);
    case TValueClass::Bcd:
      return scalar.fixed;
    default:
      return WholeOf(scalar) ? FixedFromInteger(*WholeOf(scalar)) : std::nullopt;
  }
}

bool WriteNumber(const TScalar& scalar, uint8_t* out, const TValueType& to) {
  switch (ClassOf(to.data_type)) {
    case TValueClass::Float:
      StoreLE<double>(out, static_cast<double>(scalar.value_class == TValueClass::Integer ||
                                                       scalar.value_class == TValueClass::Boolean
                                                   ? static_cast<long double>(*WholeOf(scalar))
                                                   : scalar.real));
      return true;
    case TValueClass::Bcd: {
      const std::optional<int64_t> fixed = FixedOfScalar(scalar);
      const std::optional<TBcdBytes> bcd = fixed ? FixedToBcd(*fixed, to.scale) : std::nullopt;
      if (bcd) std::memcpy(out, bcd->data(), kBcdSize);
      return bcd.has_value();
    }
    case TValueClass::Boolean:
      // Any nonzero value is true. Checking both fields covers both kinds of source: a BCD 0.5 has
      // integer 0 but real 0.5, so it stores 1.
      StoreLE<uint16_t>(out, scalar.real != 0 || scalar.integer != 0 ? 1 : 0);
      return true;
    default: {  // the integer types
      const std::optional<int64_t> whole = WholeOf(scalar);
      // FitsInteger rejects values outside the target type, so 70000 fails for SmallInt. The low
      // min(size, 8) bytes of the two's-complement value are stored little-endian.
      if (!whole || !FitsInteger(to.data_type, *whole)) return false;
      StoreLEBytes(out, static_cast<uint64_t>(*whole), std::min<uint32_t>(to.size, 8));
      return true;
    }
  }
}

// Only Date or Time to Timestamp, and Timestamp to Date or Time, succeed. A number source, or Date
// to Time, fails at the Timestamp check below.
bool WriteDateTime(const TScalar& scalar, uint8_t* out, const TValueType& to) {
  const TValueClass from = scalar.value_class;
  const TValueClass target = ClassOf(to.data_type);
  if (target == TValueClass::Timestamp &&
      (from == TValueClass::Date || from == TValueClass::Time)) {
    if (from == TValueClass::Date ? !IsValidDay(scalar.integer)
                                  : !IsValidTimeOfDay(scalar.integer)) {
      return false;
    }
    const int64_t day = from == TValueClass::Date ? scalar.integer : 0;
    const int64_t time = from == TValueClass::Time ? scalar.integer : 0;
    // A timestamp counts milliseconds from day 0, so Date 3 gives 3 * kMillisecondsPerDay and a
    // Time keeps its milliseconds on day 0.
    StoreLE<double>(out, static_cast<double>(day * kMillisecondsPerDay + time));
    return true;
  }
  if (from != TValueClass::Timestamp || !IsValidTimestamp(double(scalar.real))) return false;
  // Floor drops a fractional millisecond toward the earlier instant. The quotient by
  // kMillisecondsPerDay is the day and the remainder the time of day.
  const auto total = static_cast<int64_t>(std::floor(scalar.real));
  if (target == TValueClass::Date && IsValidDay(total / kMillisecondsPerDay)) {
    StoreLE<int32_t>(out, static_cast<int32_t>(total / kMillisecondsPerDay));
    return true;
  }
  if (target != TValueClass::Time) return false;
  StoreLE<int32_t>(out, static_cast<int32_t>(total % kMillisecondsPerDay));
  return true;
}

// String to any type but BLOB and the byte types.
bool ReadText(std::string_view text, std::span<uint8_t> out, const TValueType& to) {
  std::memset(out.data(), 0, std::max<uint32_t>(to.size, 8));
  switch (to.data_type) {
    case kTypeDate:
      StoreLE<int32_t>(out.data(), TextToDate(text));
      return true;
    case kTypeTime:
      StoreLE<int32_t>(out.data(), TextToTime(text));
      return true;
    case kTypeTimestamp:
      StoreLE<double>(out.data(), TextToTimestamp(text));
      return true;
    case kTypeBoolean:
      StoreLE<uint16_t>(out.data(), TextToBoolean(text) ? 1 : 0);
      return true;
    case kTypeFloat:
      StoreLE<double>(out.data(), TextToFloat(text));
      return true;
    case kTypeBcd:
      return WriteNumber({TValueClass::Bcd, 0, 0, TextToCurrency(text)}, out.data(), to);
    case kTypeSmallInt:
    case kTypeWord:
    case kTypeInteger:
    case kTypeLargeInt: {
      // Reads over the full int64 range, so the range of the narrower target is checked only by
      // FitsInteger in WriteNumber.
      const int64_t value = TextToInteger(text, std::numeric_limits<int64_t>::min(),
                                          std::numeric_limits<int64_t>::max());
      return WriteNumber({TValueClass::Integer, value}, out.data(), to);
    }
    default:
      return false;
  }
}

bool IsByteType(uint8_t data_type) {
  return data_type == kTypeBytes || data_type == kTypeVarBytes;
}

bool ConvertPair(const TValueType& from, std::span<uint8_t> buffer, const TValueType& to) {
  if (from.data_type == to.data_type) {
    // A String changes only when the target is smaller. It keeps the longest UTF-8 prefix within
    // to.size - 1 bytes and zeroes the rest of the source size, so 'héllo' into size 3 keeps 'h'
    // because é takes two bytes.
    if (to.data_type != kTypeString || to.size >= from.size) return true;
    if (to.size == 0) return false;
    const auto* text = reinterpret_cast<const char*>(buffer.data());
    const size_t kept = Utf8Prefix({text, strnlen(text, from.size)}, to.size - 1).size();
    std::memset(buffer.data() + kept, 0, from.size - kept);
    return true;
  }
  // A non-BLOB source keeps its first min(from.size, to.size) bytes untouched and the rest is
  // zeroed. A 4-byte Integer into Bytes(6) keeps 4 bytes and zeroes 2.
  if (IsByteType(to.data_type) && from.data_type != kTypeBlob) {
    std::memset(buffer.data() + std::min(from.size, to.size), 0,
                to.size - std::min(from.size, to.size));
    return true;
  }
  if (IsByteType(from.data_type)) return to.data_type != kTypeBlob;
  if (from.data_type == kTypeString) {
    const auto* text = reinterpret_cast<const char*>(buffer.data());
    return ReadText(std::string(text, strnlen(text, from.size)), buffer, to);
  }
  const TScalar scalar = ReadScalar(from, buffer.data());
  const TValueClass target = ClassOf(to.data_type);
  if (scalar.value_class == TValueClass::Other || target == TValueClass::Other) return false;
  if (to.data_type == kTypeString) {
    const std::optional<std::string> text = ScalarText(scalar);
    return text && WriteText(*text, buffer, to);
  }
  // Numbers and Booleans convert among themselves; every other pair is left to WriteDateTime,
  // which accepts only the date and time pairs.
  const bool numeric_source =
      IsNumberClass(scalar.value_class) || scalar.value_class == TValueClass::Boolean;
  if (numeric_source && (IsNumberClass(target) || target == TValueClass::Boolean)) {
    return WriteNumber(scalar, buffer.data(), to);
  }
  return WriteDateTime(scalar, buffer.data(), to);
}

}  // namespace

// An EConvertError from the conversion counts as failure. On failure the larger of the two sizes
// is zeroed, so the buffer must hold both.
bool ConvertValue(const TValueType& from, std::span<uint8_t> buffer, const TValueType& to) {
  bool converted = false;
  try {
    converted = ConvertPair(from, buffer, to);
  } catch (const EConvertError&) {
    converted = false;
  }
  if (!converted) std::memset(buffer.data(), 0, std::max(from.size, to.size));
  return converted;
}

void AssignValue(TExpToken& target, const TExpToken& source) {
  if (source.is_null) {
    StoreNull(target);
    return;
  }
  const std::span<const uint8_t> bytes = BytesOf(source);
  if (source.data_type == kTypeBlob || target.data_type == kTypeBlob) {
    if (target.data_type == kTypeString) {
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      // BLOB text stops at its first zero byte and is cut on a character boundary, leaving one
      // byte of the target for the terminator.
      StoreText(target, Utf8Prefix(text.substr(0, text.find('\0')), target.size - 1));
    } else {
      target.Reserve(static_cast<uint32_t>(bytes.size()));
      std::copy(bytes.begin(), bytes.end(), target.Data());
      target.size = static_cast<uint32_t>(bytes.size());
      target.is_null = false;
    }
    return;
  }
  // The buffer is large enough for the 513-byte limit and for a whole BCD. It is zero-initialized,
  // so a short source is zero-padded, and only the first 513 bytes of a longer one are converted.
  uint8_t buffer[std::max<uint32_t>(kConvertedValueSize, kBcdSize)] = {};
  const uint32_t taken = std::min<uint32_t>(bytes.size(), kConvertedValueSize);
  std::copy_n(bytes.begin(), taken, buffer);
  const TValueType to{target.data_type, std::min(target.size, kConvertedValueSize), target.scale};
  const uint32_t declared_size = target.size;
  if (!ConvertValue({source.data_type, taken, source.scale}, buffer, to)) {
    StoreNull(target);
    return;
  }
  target.Reserve(declared_size);
  std::copy_n(buffer, to.size, target.Data());
  target.is_null = false;
}

// Assigns into a new token of the requested type, then compares the result back with the source. A
// NULL result or an unequal comparison gives nullptr. For example, Float 2.5 to Integer stores 2
// because WholeOf truncates, and 2 must then compare equal to 2.5.
std::unique_ptr<TExpToken> ExactValue(const TExpToken& source, uint8_t data_type, uint8_t sub_type,
                                      uint32_t size, uint8_t scale, uint32_t locale) {
  // A Boolean equals a number as zero or not: no value of the one type
  // stands exactly for one of the other.
  if ((source.data_type == kTypeBoolean) != (data_type == kTypeBoolean)) return nullptr;
  auto converted = std::make_unique<TExpToken>();
  converted->data_type = data_type;
  converted->sub_type = sub_type;
  converted->size = size;
  converted->scale = scale;
  converted->Reserve(kMinDataCapacity);
  AssignValue(*converted, source);
  if (converted->is_null || !CompareValues(TExpOp::Equal, *converted, source, locale)) {
    return nullptr;
  }
  return converted;
}

}  // namespace tessil
