/*
 * Turns one field of a record into the text the shell prints, choosing by data type. A NULL field
 * gives none. Times and timestamps lose a ".000" ending. BLOBs are read through the cursor: memo
 * BLOBs keep their bytes as text, and other BLOBs become hexadecimal. Types without a case of
 * their own are printed as integers.
 */
#include "tools/sql/value_text.h"

#include <charconv>
#include <span>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/date_time.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"

namespace tessil {
namespace {

// Enough for the fixed form of every finite double (about 330 digits).
constexpr size_t kDecimalTextSize = 400;
constexpr std::string_view kZeroMilliseconds = ".000";

// Each byte becomes two lowercase digits, high half first; for example, the bytes 0x0a 0xff give
// "0aff".
std::string HexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

// "12:30:05.000" becomes "12:30:05", while "12:30:05.250" is kept as it is.
std::string WithoutZeroMilliseconds(std::string text) {
  if (text.ends_with(kZeroMilliseconds)) text.resize(text.size() - kZeroMilliseconds.size());
  return text;
}

// A negative size from OpenBlob gives an empty buffer, which is then cut to the count ReadBlob
// returns. The BLOB is closed whether the read succeeds or throws.
std::vector<uint8_t> BlobBytes(TDataCursor& cursor, uint32_t field_number, uint8_t* record) {
  const int32_t size = cursor.OpenBlob(field_number, record, false, TBlobOpenMode::kRead, false);
  std::vector<uint8_t> bytes(size_t(std::max(size, 0)));
  try {
    bytes.resize(
        cursor.ReadBlob(field_number, record, false, uint32_t(bytes.size()), bytes.data(), 0));
  } catch (...) {
    cursor.CloseBlob(field_number, record, false);
    throw;
  }
  cursor.CloseBlob(field_number, record, false);
  return bytes;
}

std::string BlobText(TDataCursor& cursor, uint32_t field_number, uint8_t* record) {
  const std::vector<uint8_t> bytes = BlobBytes(cursor, field_number, record);
  if (cursor.Field(field_number).sub_type == kSubTypeMemo) {
    return std::string(bytes.begin(), bytes.end());
  }
  return HexText(bytes);
}

}  // namespace

// std::to_chars in fixed format with no precision writes the shortest digits that read back
// exactly, without an exponent; for example, 0.1 gives "0.1" and 1e20 gives
// "100000000000000000000".
std::string ShortestDecimalText(double value) {
  char text[kDecimalTextSize];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
  return std::string(text, end.ptr);
}

std::optional<std::string> ValueText(TDataCursor& cursor, uint32_t field_number, uint8_t* record) {
  const TFieldDefinition& field = cursor.Field(field_number);
  if (IsFieldNull(field, record)) return std::nullopt;
  switch (field.data_type) {
    case kTypeString:
      return GetStringField(field, record);
    case kTypeDate:
      return FormatDate(int32_t(*GetIntegerField(field, record)));
    case kTypeTime:
      return WithoutZeroMilliseconds(FormatTime(int32_t(*GetIntegerField(field, record))));
    case kTypeTimestamp:
      // A timestamp that FormatTimestamp cannot render comes out as empty text, not as NULL.
      return WithoutZeroMilliseconds(FormatTimestamp(*GetFloatField(field, record)).value_or(""));
    case kTypeBoolean:
      return *GetIntegerField(field, record) != 0 ? "true" : "false";
    case kTypeFloat:
      return ShortestDecimalText(*GetFloatField(field, record));
    case kTypeBcd:
      return GetBcdField(field, record);
    case kTypeBytes:
    case kTypeVarBytes:
      return HexText(FieldBytes(field, record));
    case kTypeBlob:
      return BlobText(cursor, field_number, record);
    default:
      // An integer field that yields no value is printed as "0".
      return std::to_string(GetIntegerField(field, record).value_or(0));
  }
}

}  // namespace tessil
