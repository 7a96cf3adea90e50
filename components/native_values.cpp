/*
 * Copies field values between the engine's stored record layout and the native buffers of the
 * dataset framework. NativeSize fixes the native buffer size for each field type. StoredToNative
 * and NativeToStored switch on that type: numbers move through little-endian loads and stores,
 * while text, BCD and bytes are copied as bytes. In native form, VarBytes carries a two-byte
 * length in front. Callers must pass buffers of at least the stored size and the NativeSize.
 */
#include "components/native_values.h"

#include <algorithm>
#include <cstring>

#include "engine/core/bcd.h"
#include "engine/core/coding.h"

namespace tessil {
namespace {

// Integers and floating-point numbers: `T` is both the stored and the
// native type.
template <typename T>
void ToNative(const uint8_t* stored, uint8_t* native) {
  // Loads the little-endian stored value and writes it in host byte order through memcpy, so
  // neither buffer needs alignment.
  const T value = LoadLE<T>(stored);
  std::memcpy(native, &value, sizeof value);
}

template <typename T>
void ToStored(const uint8_t* native, uint8_t* stored) {
  // Reads the host-order value through memcpy and stores it little-endian.
  T value;
  std::memcpy(&value, native, sizeof value);
  StoreLE<T>(stored, value);
}

}  // namespace

// `size` is the declared size. Text gets one byte more for its terminating zero: a String of 20
// needs 21 bytes, and a VarBytes of 20 needs 22. Types not listed give 0.
int NativeSize(TFieldType type, int size) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftGuid:
      return size + 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return 4;
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
      return 8;
    case TFieldType::ftBCD:
      return static_cast<int>(kBcdSize);
    case TFieldType::ftBytes:
      return size;
    case TFieldType::ftVarBytes:
      return size + 2;
    default:
      return 0;
  }
}

void StoredToNative(const TFieldDefinition& field, TFieldType type, const uint8_t* stored,
                    uint8_t* native) {
  const size_t native_size = static_cast<size_t>(NativeSize(type, field.declared_size));
  switch (type) {
    case TFieldType::ftSmallint:
      return ToNative<int16_t>(stored, native);
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
      return ToNative<uint16_t>(stored, native);
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return ToNative<int32_t>(stored, native);
    case TFieldType::ftLargeint:
      return ToNative<int64_t>(stored, native);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
      return ToNative<double>(stored, native);
    case TFieldType::ftVarBytes: {
      // The length prefix is always the field's stored size, truncated to 16 bits, whatever the
      // contents hold.
      const auto length = static_cast<uint16_t>(field.stored_size);
      std::memcpy(native, &length, sizeof length);
      std::memcpy(native + sizeof length, stored, field.stored_size);
      return;
    }
    default: {
      // Text, BCD and bytes: the bytes as they are, a text ended by a zero.
      std::memset(native, 0, native_size);
      std::memcpy(native, stored, std::min<size_t>(field.stored_size, native_size));
      // Bytes and BCD use their full buffer, so they get no terminator.
      if (native_size > 0 && type != TFieldType::ftBytes && type != TFieldType::ftBCD) {
        native[native_size - 1] = 0;
      }
      return;
    }
  }
}

void NativeToStored(const TFieldDefinition& field, TFieldType type, const uint8_t* native,
                    uint8_t* stored) {
  const size_t native_size = static_cast<size_t>(NativeSize(type, field.declared_size));
  // The stored field is cleared first, so narrower values and shorter copies leave zeros behind
  // them.
  std::memset(stored, 0, field.stored_size);
  switch (type) {
    case TFieldType::ftSmallint:
      return ToStored<int16_t>(native, stored);
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
      return ToStored<uint16_t>(native, stored);
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return ToStored<int32_t>(native, stored);
    case TFieldType::ftLargeint:
      return ToStored<int64_t>(native, stored);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
      return ToStored<double>(native, stored);
    case TFieldType::ftVarBytes: {
      uint16_t length = 0;
      std::memcpy(&length, native, sizeof length);
      // At most stored_size bytes are copied, even when the prefix says more: a length of 30 into
      // a 20-byte field copies 20.
      std::memcpy(stored, native + sizeof length, std::min<size_t>(length, field.stored_size));
      return;
    }
    default:
      // Copies up to the stored size, so a text's terminating zero is kept only when room is left
      // for it.
      std::memcpy(stored, native, std::min<size_t>(field.stored_size, native_size));
      return;
  }
}

}  // namespace tessil
