/*
 * Converts values between the engine's record format and the variants a custom function's handler
 * works with. AddArgumentParams walks the call's argument descriptions. For each, it reads a
 * presence byte and then the value from the call buffer, and adds a parameter typed by
 * FieldTypeOf. DeclaredResult goes the other way. It first encodes the variant in the engine type
 * its kind suggests, then converts that to the declared type with ConvertValue, and finally
 * range-checks dates and times. A BLOB result skips conversion and goes straight to bytes.
 */
#include "components/custom_function_values.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "components/field_type_mapping.h"
#include "consts/data_types.h"
#include "engine/core/bcd.h"
#include "engine/core/coding.h"
#include "engine/core/utf8.h"
#include "expr/text_forms.h"
#include "expr/value_conversion.h"

namespace tessil {
namespace {

// The longest text or byte string a result keeps before conversion. A 600-byte string is cut to
// the 512-byte prefix that Utf8Prefix gives.
constexpr size_t kLongestText = 512;

// Reads text up to the first NUL or `size` bytes, whichever comes first. A 10-byte field holding
// "abc" and zeros gives "abc".
std::string TextOf(const uint8_t* value, uint32_t size) {
  const auto* text = reinterpret_cast<const char*>(value);
  return std::string(text, std::find(text, text + size, '\0'));
}

TVariant ArgumentValue(const TCustomFunctionParam& param, const uint8_t* value) {
  switch (param.data_type) {
    case kTypeString:
      return TextOf(value, param.size);
    case kTypeBlob: {  // the contents and a NUL
      // A BLOB's size counts a trailing NUL, so its contents are one byte shorter. A size of 0
      // gives empty contents instead of wrapping around.
      const uint32_t length = param.size == 0 ? 0 : param.size - 1;
      if (param.sub_type == kSubTypeMemo) return TextOf(value, length);
      return std::vector<uint8_t>(value, value + length);
    }
    case kTypeBoolean:
      // A Boolean is stored in two bytes, and any nonzero value reads as true.
      return LoadLE<uint16_t>(value) != 0;
    case kTypeSmallInt:
      return int64_t{LoadLE<int16_t>(value)};
    case kTypeWord:
      return int64_t{LoadLE<uint16_t>(value)};
    case kTypeInteger:
    case kTypeDate:
    case kTypeTime:
      return int64_t{LoadLE<int32_t>(value)};
    case kTypeLargeInt:
      return LoadLE<int64_t>(value);
    case kTypeFloat:
    case kTypeTimestamp:
      return LoadLE<double>(value);
    case kTypeBcd:
      // A BCD value becomes a double by way of its text form.
      return std::strtod(BcdToText(value).c_str(), nullptr);
    default:  // Bytes, VarBytes
      return std::vector<uint8_t>(value, value + param.size);
  }
}

// A BLOB result: text (a Memo keeps its NUL) or bytes.
std::optional<std::vector<uint8_t>> BlobResult(const TVariant& result, uint8_t sub_type) {
  // Any kind other than bytes or string gives no value, so the result is NULL.
  if (result.Kind() == TVariant::TKind::kBytes) return result.AsBytes();
  if (result.Kind() != TVariant::TKind::kString) return std::nullopt;
  const std::string text = result.AsString();
  std::vector<uint8_t> bytes(text.begin(), text.end());
  if (sub_type == kSubTypeMemo) bytes.push_back(0);
  return bytes;
}

// A number: for a Date or Time its whole value is the day or millisecond
// count, for a Timestamp the milliseconds; for any other type an Integer
// (a LargeInt beyond 32 bits) or a Float, converted on to that type.
std::optional<TValueType> EncodeNumber(const TVariant& result, uint8_t declared,
                                       std::vector<uint8_t>& buffer) {
  constexpr double kLowest = std::numeric_limits<int32_t>::min();
  constexpr double kHighest = std::numeric_limits<int32_t>::max();
  if (declared == kTypeTimestamp) {
    // A Timestamp always takes the result as a double, even when the handler returned an integer.
    StoreLE<double>(buffer.data(), result.AsFloat());
    return TValueType{kTypeTimestamp, 8};
  }
  if (declared == kTypeDate || declared == kTypeTime) {
    const double value = result.AsFloat();
    // The negated test also rejects NaN. A value outside the int32 range gives NULL, and the cast
    // truncates toward zero, so 738000.7 becomes day 738000.
    if (!(value >= kLowest && value <= kHighest)) return std::nullopt;
    StoreLE<int32_t>(buffer.data(), static_cast<int32_t>(value));
    return TValueType{declared, 4};
  }
  if (result.Kind() == TVariant::TKind::kFloat) {
    StoreLE<double>(buffer.data(), result.AsFloat());
    return TValueType{kTypeFloat, 8};
  }
  const int64_t value = result.AsInteger();
  // An integer result that fits 32 bits becomes an Integer: 5 takes 4 bytes, while 5000000000
  // becomes an 8-byte LargeInt.
  if (value >= kLowest && value <= kHighest) {
    StoreLE<int32_t>(buffer.data(), static_cast<int32_t>(value));
    return TValueType{kTypeInteger, 4};
  }
  StoreLE<int64_t>(buffer.data(), value);
  return TValueType{kTypeLargeInt, 8};
}

// The result in the engine type its variant kind stands for, in `buffer`;
// none for a kind without one.
std::optional<TValueType> EncodeResult(const TVariant& result, uint8_t declared,
                                       std::vector<uint8_t>& buffer) {
  switch (result.Kind()) {
    case TVariant::TKind::kBoolean:
      StoreLE<uint16_t>(buffer.data(), result.AsBoolean() ? 1 : 0);
      return TValueType{kTypeBoolean, 2};
    case TVariant::TKind::kInteger:
    case TVariant::TKind::kFloat:
      return EncodeNumber(result, declared, buffer);
    case TVariant::TKind::kString: {
      const std::string text = result.AsString();
      const std::string_view kept = Utf8Prefix(text, kLongestText);
      std::copy(kept.begin(), kept.end(), buffer.begin());
      // The size counts a terminating zero. That zero comes from the buffer, which DeclaredResult
      // fills with zeros.
      return TValueType{kTypeString, static_cast<uint32_t>(kept.size() + 1)};
    }
    case TVariant::TKind::kBytes: {
      const std::vector<uint8_t> bytes = result.AsBytes();
      const size_t kept = std::min(bytes.size(), kLongestText);
      std::copy_n(bytes.begin(), kept, buffer.begin());
      // Bytes are cut to 512 bytes. Their size has no terminator.
      return TValueType{kTypeBytes, static_cast<uint32_t>(kept)};
    }
    default:
      return std::nullopt;
  }
}

bool InRange(uint8_t data_type, const std::vector<uint8_t>& value) {
  // After conversion, a Date, Time or Timestamp must also pass the engine's validity checks. Every
  // other type passes.
  if (data_type == kTypeDate) return IsValidDay(LoadLE<int32_t>(value.data()));
  if (data_type == kTypeTime) return IsValidTimeOfDay(LoadLE<int32_t>(value.data()));
  if (data_type == kTypeTimestamp) return IsValidTimestamp(LoadLE<double>(value.data()));
  return true;
}

}  // namespace

void AddArgumentParams(const TCustomFunctionCall& call, TParams& params) {
  for (const TCustomFunctionParam& argument : call.params) {
    TParam& param = params.Add(argument.name, FieldTypeOf(argument.data_type, argument.sub_type));
    const size_t value_end = size_t{argument.offset} + 1 + argument.size;
    // Each argument is one presence byte followed by its value: offset 10 and size 4 put the value
    // at bytes 11 to 14, so value_end 15 must not exceed the buffer size. A zero presence byte, or
    // a value past the buffer, leaves the parameter null but still added, so parameter positions
    // keep matching argument positions.
    if (value_end > call.buffer.size() || call.buffer[argument.offset] == 0) continue;
    param.SetValue(ArgumentValue(argument, call.buffer.data() + argument.offset + 1));
  }
}

std::optional<std::vector<uint8_t>> DeclaredResult(const TVariant& result,
                                                   TCustomFunctionType declared) {
  if (result.IsNull()) return std::nullopt;
  if (declared.data_type == kTypeBlob) return BlobResult(result, declared.sub_type);
  // Only a BCD target carries a scale, kDeclaredBcdScale; every other type has scale 0.
  const TValueType to{declared.data_type, DeclaredValueSize(declared),
                      declared.data_type == kTypeBcd ? kDeclaredBcdScale : uint8_t{0}};
  // The buffer starts zero-filled, so encoded text is always followed by a zero.
  std::vector<uint8_t> buffer(std::max<size_t>(kConvertedValueSize, kBcdSize), 0);
  const std::optional<TValueType> from = EncodeResult(result, declared.data_type, buffer);
  if (!from || !ConvertValue(*from, buffer, to)) return std::nullopt;
  if (declared.data_type == kTypeString) {
    // A String result keeps its text up to the first zero plus one zero byte: "abc" in a 20-byte
    // String gives 4 bytes.
    buffer.resize(TextOf(buffer.data(), to.size).size() + 1);
    return buffer;
  }
  buffer.resize(to.size);
  // A converted date or time outside the valid range becomes NULL.
  if (!InRange(declared.data_type, buffer)) return std::nullopt;
  return buffer;
}

}  // namespace tessil
