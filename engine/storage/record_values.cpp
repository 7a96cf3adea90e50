/*
 * Reads and writes typed values in a record buffer, at positions given by field definitions. Every
 * setter goes through StartValue, which refuses pseudo fields, marks the slot as holding a value,
 * and zeroes its bytes before the typed store, so a shorter value leaves zero padding. Getters
 * check the null flag first and then decode little-endian bytes at the value's position. Pseudo
 * fields are read straight from the prefix, with no flag byte. FieldValueText picks the right
 * getter by data type to build display text.
 */
#include "engine/storage/record_values.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/core/date_time.h"
#include "engine/core/utf8.h"
#include "engine/locale/collation.h"

namespace tessil {
namespace {

// Only a flag byte of exactly 1 counts as a value; any other byte reads as NULL.
constexpr uint8_t kHasValue = 1;
constexpr uint8_t kNull = 0;

uint8_t* ValueAt(const TFieldDefinition& field, uint8_t* record) {
  // A pseudo field's offset points at the value itself, while a stored field skips its flag byte.
  return record + field.record_offset + (field.IsPseudoField() ? 0 : 1);
}
const uint8_t* ValueAt(const TFieldDefinition& field, const uint8_t* record) {
  return record + field.record_offset + (field.IsPseudoField() ? 0 : 1);
}

// The pseudo fields live in the record prefix and change only with the record.
void RequireStoredField(const TFieldDefinition& field) {
  if (field.IsPseudoField()) {
    TDataEngine::Instance().RaiseError(TESSIL_OUTOFRANGE, {.field = field.name});
  }
}

// Prepares the slot for a new value: zeroed bytes, null flag set.
uint8_t* StartValue(const TFieldDefinition& field, uint8_t* record) {
  RequireStoredField(field);
  record[field.record_offset] = kHasValue;
  uint8_t* value = ValueAt(field, record);
  // Zeroing first means that a value shorter than the slot is padded with zeros.
  std::memset(value, 0, field.stored_size);
  return value;
}

std::string FloatText(double value) {
  char text[32];
  // At most 15 significant digits are printed, so 0.1 prints as "0.1" rather than as its full
  // binary expansion. 32 bytes hold any such output.
  std::snprintf(text, sizeof(text), "%.15g", value);
  return text;
}

// A damaged file may hold any double: one that no date can hold is shown as
// the number it is.
std::string TimestampText(double milliseconds) {
  return FormatTimestamp(milliseconds).value_or("invalid timestamp " + FloatText(milliseconds));
}

}  // namespace

bool IsFieldNull(const TFieldDefinition& field, const uint8_t* record) {
  // Pseudo fields are never NULL.
  return !field.IsPseudoField() && record[field.record_offset] != kHasValue;
}

std::span<const uint8_t> FieldBytes(const TFieldDefinition& field, const uint8_t* record) {
  return {ValueAt(field, record), field.stored_size};
}

void SetFieldNull(const TFieldDefinition& field, uint8_t* record) {
  RequireStoredField(field);
  record[field.record_offset] = kNull;
  // Zeroing the bytes makes every NULL slot identical, whatever value it held before.
  std::memset(ValueAt(field, record), 0, field.stored_size);
}

void SetFieldBytes(const TFieldDefinition& field, uint8_t* record, std::span<const uint8_t> value) {
  uint8_t* out = StartValue(field, record);
  // A value shorter than the slot keeps the zero padding from StartValue; a longer one is cut to
  // stored_size.
  std::memcpy(out, value.data(), std::min<size_t>(value.size(), field.stored_size));
}

std::optional<std::string> GetStringField(const TFieldDefinition& field, const uint8_t* record) {
  if (IsFieldNull(field, record)) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(ValueAt(field, record));
  // strnlen is bounded by the slot, so a value that fills the slot with no zero byte is still
  // read. The text stops at the first zero.
  return std::string(text, strnlen(text, field.stored_size));
}

void SetStringField(const TFieldDefinition& field, uint8_t* record, std::string_view text,
                    uint32_t locale_id) {
  std::string stored(text);
  // Text is cut at its first zero byte, for example "ab\0cd" becomes "ab".
  stored.resize(strnlen(stored.c_str(), stored.size()));  // a zero would end the text early
  if (field.char_case == TCharCase::kUpper) UpperCaseText(locale_id, stored);
  if (field.char_case == TCharCase::kLower) LowerCaseText(locale_id, stored);
  // Letter case is applied before the cut, because case mapping can change the length in bytes.
  // The cut keeps stored_size - 1 bytes, leaving room for the terminating zero, and falls on a
  // UTF-8 character boundary.
  std::string_view cut = Utf8Prefix(stored, field.stored_size - 1u);
  // Trimmed after the zero and the cut, either of which may leave blanks at
  // the end.
  if (!field.IsFixedChar()) cut = cut.substr(0, cut.find_last_not_of(' ') + 1);
  // An empty string and NULL cannot be told apart once stored.
  if (cut.empty()) {
    SetFieldNull(field, record);
    return;
  }
  std::memcpy(StartValue(field, record), cut.data(), cut.size());
}

std::optional<int64_t> GetIntegerField(const TFieldDefinition& field, const uint8_t* record) {
  if (IsFieldNull(field, record)) return std::nullopt;
  const uint8_t* value = ValueAt(field, record);
  switch (field.data_type) {
    case kTypeBoolean:
    case kTypeWord:
      // A Boolean is kept in two bytes, like a Word.
      return LoadLE<uint16_t>(value);
    case kTypeSmallInt:
      return LoadLE<int16_t>(value);
    case kTypeInteger:
    case kTypeDate:
    case kTypeTime:
      return LoadLE<int32_t>(value);
    case kTypeLargeInt:
      return LoadLE<int64_t>(value);
    default:
      // Types with no integer form give nullopt even when the value is not NULL.
      return std::nullopt;
  }
}

void SetIntegerField(const TFieldDefinition& field, uint8_t* record, int64_t value) {
  uint8_t* out = StartValue(field, record);
  switch (field.data_type) {
    case kTypeBoolean:
      // Any non-zero value is stored as 1, so 5 becomes 1.
      StoreLE<uint16_t>(out, value != 0 ? 1 : 0);
      break;
    case kTypeWord:
      // The narrowing cast keeps the low bits: 70000 stored as a Word reads back as 4464.
      StoreLE<uint16_t>(out, static_cast<uint16_t>(value));
      break;
    case kTypeSmallInt:
      StoreLE<int16_t>(out, static_cast<int16_t>(value));
      break;
    case kTypeInteger:
    case kTypeDate:
    case kTypeTime:
      StoreLE<int32_t>(out, static_cast<int32_t>(value));
      break;
    case kTypeLargeInt:
      StoreLE<int64_t>(out, value);
      break;
    default:
      // StartValue has already set the flag, so for a type with no integer form the slot is turned
      // back into NULL.
      SetFieldNull(field, record);
  }
}

std::optional<double> GetFloatField(const TFieldDefinition& field, const uint8_t* record) {
  if (IsFieldNull(field, record)) return std::nullopt;
  // The bytes are read as an 8-byte double whatever the field's type.
  return LoadLE<double>(ValueAt(field, record));
}

void SetFloatField(const TFieldDefinition& field, uint8_t* record, double value) {
  StoreLE<double>(StartValue(field, record), value);
}

std::optional<std::string> GetBcdField(const TFieldDefinition& field, const uint8_t* record) {
  if (IsFieldNull(field, record)) return std::nullopt;
  return BcdToText(ValueAt(field, record));
}

bool SetBcdField(const TFieldDefinition& field, uint8_t* record, std::string_view text) {
  const std::optional<TBcdBytes> bcd = BcdFromText(text);
  if (!bcd) return false;
  // SetFieldBytes cuts the BCD bytes to stored_size or pads them with zeros.
  SetFieldBytes(field, record, *bcd);
  return true;
}

int32_t BlobLocation(const TFieldDefinition& field, const uint8_t* record) {
  // There is no null check here. A slot cleared by SetFieldNull holds zero bytes, so it reads as
  // location 0.
  return LoadLE<int32_t>(ValueAt(field, record));
}

uint32_t BlobChangeNumber(const TFieldDefinition& field, const uint8_t* record) {
  // The change number follows the 4-byte location.
  return LoadLE<uint32_t>(ValueAt(field, record) + sizeof(int32_t));
}

void SetBlobLocation(const TFieldDefinition& field, uint8_t* record, int32_t location,
                     uint32_t change_number) {
  uint8_t* out = StartValue(field, record);
  StoreLE<int32_t>(out, location);
  StoreLE<uint32_t>(out + sizeof(int32_t), change_number);
}

std::optional<std::string> FieldValueText(const TFieldDefinition& field, const uint8_t* record) {
  if (IsFieldNull(field, record)) return std::nullopt;
  switch (field.data_type) {
    case kTypeString:
      return GetStringField(field, record);
    case kTypeDate:
      // The optional always holds a value here: the null check above passed, and Date is one of
      // the types GetIntegerField handles.
      return FormatDate(static_cast<int32_t>(*GetIntegerField(field, record)));
    case kTypeTime:
      return FormatTime(static_cast<int32_t>(*GetIntegerField(field, record)));
    case kTypeTimestamp:
      return TimestampText(*GetFloatField(field, record));
    case kTypeBoolean:
      return *GetIntegerField(field, record) != 0 ? "True" : "False";
    case kTypeFloat:
      return FloatText(*GetFloatField(field, record));
    case kTypeBcd:
      return GetBcdField(field, record);
    case kTypeBlob:
      return "BLOB @" + std::to_string(BlobLocation(field, record));
    case kTypeBytes:
    case kTypeVarBytes:
      return HexText(FieldBytes(field, record));
    default:
      break;
  }
  // The remaining integer types print as decimal numbers; any other type falls through to
  // hexadecimal.
  if (const std::optional<int64_t> number = GetIntegerField(field, record)) {
    return std::to_string(*number);
  }
  return HexText(FieldBytes(field, record));
}

}  // namespace tessil
