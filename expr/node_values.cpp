/*
 * Reads and writes a node's value in place in its own buffer (Data, grown by Reserve), with `size`
 * counting the value's bytes and `is_null` flagging NULL. The integer, real and BCD readers go
 * through ValueAt, so a buffer shorter than the type reads as zero. Every writer of a value goes
 * through StartValue, which reserves room and clears the NULL flag before the bytes are written.
 * StoreNull zeroes the bytes instead, so a later integer or real read of a NULL node finds zero.
 * ClassOf groups the data types for NumberOf, FixedOf and IsTrue.
 */
#include "expr/node_values.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "consts/data_types.h"
#include "engine/core/bcd.h"
#include "engine/core/coding.h"
#include "expr/exp_token.h"
#include "expr/fixed_point.h"

namespace tessil {
namespace {

constexpr uint32_t kShortSize = 2;
constexpr uint32_t kIntegerSize = 4;
constexpr uint32_t kWideSize = 8;

// The value's bytes when the buffer holds `width` of them, else null.
const uint8_t* ValueAt(const TExpToken& node, uint32_t width) {
  return node.Capacity() >= width ? node.Data() : nullptr;
}

template <typename T>
T Load(const TExpToken& node) {
  // A buffer too small for T reads as T{}, zero, rather than past its end.
  const uint8_t* value = ValueAt(node, sizeof(T));
  return value == nullptr ? T{} : LoadLE<T>(value);
}

// Makes room for `size` bytes and marks the value present; the caller
// writes all of them.
uint8_t* StartValue(TExpToken& node, uint32_t size) {
  // At least one byte is reserved, so an empty value still has a buffer to point at.
  node.Reserve(std::max<uint32_t>(size, 1));
  node.size = size;
  node.is_null = false;
  return node.Data();
}

// Integer, Date, Time and any other type take 4 bytes.
uint32_t IntegerWidth(uint8_t data_type) {
  switch (data_type) {
    case kTypeSmallInt:
    case kTypeWord:
    case kTypeBoolean:
      return kShortSize;
    case kTypeLargeInt:
      return kWideSize;
    default:
      return kIntegerSize;
  }
}

}  // namespace

TValueClass ClassOf(uint8_t data_type) {
  switch (data_type) {
    case kTypeUntyped:
      return TValueClass::Untyped;
    case kTypeString:
    case kTypeBlob:
      return TValueClass::Character;
    case kTypeSmallInt:
    case kTypeInteger:
    case kTypeWord:
    case kTypeLargeInt:
      return TValueClass::Integer;
    case kTypeFloat:
      return TValueClass::Float;
    case kTypeBcd:
      return TValueClass::Bcd;
    case kTypeBoolean:
      return TValueClass::Boolean;
    case kTypeDate:
      return TValueClass::Date;
    case kTypeTime:
      return TValueClass::Time;
    case kTypeTimestamp:
      return TValueClass::Timestamp;
    case kTypeBytes:
    case kTypeVarBytes:
      return TValueClass::Bytes;
    default:
      return TValueClass::Other;
  }
}

std::string_view TextOf(const TExpToken& node) {
  // `size` is capped by the capacity, so an oversized `size` never reads past the buffer.
  if (node.is_null || node.Capacity() == 0) return {};
  const auto* text = reinterpret_cast<const char*>(node.Data());
  const size_t limit = std::min(node.size, node.Capacity());
  // A String stops at its first NUL: size 6 holding "abc", NUL, "de" reads as "abc".
  if (node.data_type == kTypeString) return {text, strnlen(text, limit)};
  if (node.data_type != kTypeBlob) return {};
  // A Memo drops its last byte only when that byte is NUL; other BLOBs keep all `limit` bytes.
  const bool memo_terminator = node.sub_type == kSubTypeMemo && limit > 0 && text[limit - 1] == 0;
  return {text, memo_terminator ? limit - 1 : limit};
}

std::span<const uint8_t> BytesOf(const TExpToken& node) {
  if (node.Capacity() == 0) return {};
  return {node.Data(), std::min(node.size, node.Capacity())};
}

int64_t IntegerOf(const TExpToken& node) {
  // SmallInt is signed, Word and Boolean are unsigned 16-bit, and every other type reads 4 signed
  // bytes.
  switch (node.data_type) {
    case kTypeSmallInt:
      return Load<int16_t>(node);
    case kTypeWord:
    case kTypeBoolean:
      return Load<uint16_t>(node);
    case kTypeLargeInt:
      return Load<int64_t>(node);
    default:
      return Load<int32_t>(node);
  }
}

double RealOf(const TExpToken& node) {
  return Load<double>(node);
}

long double NumberOf(const TExpToken& node) {
  switch (ClassOf(node.data_type)) {
    case TValueClass::Float:
      return RealOf(node);
    case TValueClass::Bcd: {
      const uint8_t* bcd = ValueAt(node, kBcdSize);
      // A missing buffer reads as 0. A BCD whose fixed-point value does not fit is parsed from its
      // text instead.
      const std::optional<int64_t> fixed = bcd == nullptr ? 0 : BcdToFixed(bcd);
      if (fixed) return static_cast<long double>(*fixed) / kFixedUnit;
      return std::stold(BcdToText(bcd));  // beyond the fixed-point range
    }
    default:
      return static_cast<long double>(IntegerOf(node));
  }
}

std::optional<int64_t> FixedOf(const TExpToken& node) {
  // Float values convert through FixedFromReal and integer types through FixedFromInteger; either
  // may give none.
  switch (ClassOf(node.data_type)) {
    case TValueClass::Float:
      return FixedFromReal(RealOf(node));
    case TValueClass::Bcd: {
      const uint8_t* bcd = ValueAt(node, kBcdSize);
      return bcd == nullptr ? 0 : BcdToFixed(bcd);
    }
    default:
      return FixedFromInteger(IntegerOf(node));
  }
}

bool IsTrue(const TExpToken& node) {
  if (node.is_null) return false;
  switch (ClassOf(node.data_type)) {
    case TValueClass::Integer:
    case TValueClass::Boolean:
      return IntegerOf(node) != 0;
    case TValueClass::Float:
    case TValueClass::Bcd:
      return NumberOf(node) != 0;
    // Strings, dates, times and the other classes are never true.
    default:
      return false;
  }
}

void StoreNull(TExpToken& node) {
  node.is_null = true;
  // At least 8 bytes are zeroed, within the capacity: a 2-byte value in a 16-byte buffer clears 8.
  const uint32_t cleared = std::min(std::max(node.size, kWideSize), node.Capacity());
  if (cleared > 0) std::memset(node.Data(), 0, cleared);
}

void StoreInteger(TExpToken& node, int64_t value) {
  const uint32_t width = IntegerWidth(node.data_type);
  // A Boolean keeps only 0 or 1. The value is then cut to the type's width, keeping its low bytes.
  if (node.data_type == kTypeBoolean) value = value != 0 ? 1 : 0;
  uint8_t* out = StartValue(node, width);
  switch (width) {
    case kShortSize:
      return StoreLE<uint16_t>(out, static_cast<uint16_t>(value));
    case kIntegerSize:
      return StoreLE<uint32_t>(out, static_cast<uint32_t>(value));
    default:
      return StoreLE<int64_t>(out, value);
  }
}

void StoreReal(TExpToken& node, double value) {
  StoreLE<double>(StartValue(node, kWideSize), value);
}

void StoreFixed(TExpToken& node, int64_t fixed) {
  const std::optional<TBcdBytes> bcd = FixedToBcd(fixed, node.scale);
  if (!bcd) {
    // `size` is set to the BCD width first, so StoreNull clears the whole BCD whatever size the
    // node held.
    node.size = kBcdSize;
    StoreNull(node);
    return;
  }
  std::memcpy(StartValue(node, kBcdSize), bcd->data(), kBcdSize);
}

void StoreText(TExpToken& node, std::string_view text) {
  // `size` includes the NUL, so "abc" takes 4 bytes.
  uint8_t* out = StartValue(node, static_cast<uint32_t>(text.size() + 1));
  CopyBytes(out, text.data(), text.size());
  out[text.size()] = 0;
}

void StoreBlob(TExpToken& node, std::string_view contents) {
  const bool memo = node.sub_type == kSubTypeMemo;
  // A Memo gets one more byte for its NUL, which TextOf drops again when reading.
  uint8_t* out = StartValue(node, static_cast<uint32_t>(contents.size() + (memo ? 1 : 0)));
  CopyBytes(out, contents.data(), contents.size());
  if (memo) out[contents.size()] = 0;
}

void StoreCopy(TExpToken& node, const TExpToken& source) {
  const std::span<const uint8_t> bytes = BytesOf(source);
  CopyBytes(StartValue(node, static_cast<uint32_t>(bytes.size())), bytes.data(), bytes.size());
  // The NULL flag is restored after StartValue cleared it, so a NULL source stays NULL.
  node.is_null = source.is_null;
}

void CopyBytes(uint8_t* out, const void* in, size_t count) {
  // memcpy must not be given a null pointer even for zero bytes, and an empty view may carry one.
  if (count > 0) std::memcpy(out, in, count);
}

bool FitsInteger(uint8_t data_type, int64_t value) {
  switch (data_type) {
    case kTypeSmallInt:
      return value >= std::numeric_limits<int16_t>::min() &&
             value <= std::numeric_limits<int16_t>::max();
    case kTypeWord:
      return value >= 0 && value <= std::numeric_limits<uint16_t>::max();
    case kTypeInteger:
    case kTypeDate:
    case kTypeTime:
      return value >= std::numeric_limits<int32_t>::min() &&
             value <= std::numeric_limits<int32_t>::max();
    // LargeInt, Boolean and any other type accept every value.
    default:
      return true;
  }
}

}  // namespace tessil
