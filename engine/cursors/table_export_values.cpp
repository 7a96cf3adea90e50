/*
 * Turns a field value in a record buffer into text and back, switching on the data type, with
 * Format and Parse mirroring each other. Dates and times use the two TDateTimePattern members.
 * Float and BCD swap the decimal separator, byte fields use hexadecimal digits, and integers go
 * through std::to_string and TextToInteger. Other types convert through ConvertValue in a fixed
 * zeroed buffer that holds both the stored bytes and the text.
 */
#include "engine/cursors/table_export_values.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/coding.h"
#include "engine/storage/record_values.h"
#include "expr/node_values.h"
#include "expr/text_forms.h"
#include "expr/value_conversion.h"

namespace tessil {
namespace {

// Text of odd length fails. "0aFF" gives the bytes 0x0A and 0xFF, and empty text gives no bytes.
std::optional<std::vector<uint8_t>> HexBytes(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t at = 0; at < text.size(); at += 2) {
    uint8_t byte = 0;
    for (const char c : text.substr(at, 2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      // Letters are uppercased first, so f and F both count 15.
      byte = static_cast<uint8_t>(byte * 16 + (std::isdigit(static_cast<unsigned char>(c))
                                                   ? c - '0'
                                                   : std::toupper(c) - 'A' + 10));
    }
    bytes.push_back(byte);
  }
  return bytes;
}

}  // namespace

TTextValueFormat::TTextValueFormat(const TTextTransferOptions& options, uint32_t locale_id)
    : decimal_separator_(options.decimal_separator),
      locale_id_(locale_id),
      date_(TDateTimePattern::TKind::kDate, options.date_format),
      time_(TDateTimePattern::TKind::kTime, options.time_format) {}

std::string TTextValueFormat::Decimal(std::string text) const {
  // With separator ',', 3.25 becomes 3,25; with '.', nothing changes.
  std::replace(text.begin(), text.end(), '.', decimal_separator_);
  return text;
}

std::optional<std::string> TTextValueFormat::FromDecimal(std::string_view text) const {
  std::string plain(text);
  if (decimal_separator_ != '.') {
    // With a non-dot separator, text containing a dot is refused rather than read. With ',', 3,25
    // becomes 3.25, but 3.25 gives none.
    if (plain.find('.') != std::string::npos) return std::nullopt;
    std::replace(plain.begin(), plain.end(), decimal_separator_, '.');
  }
  return plain;
}

// A Timestamp on day 0 (a time of day alone) is written as its time.
std::optional<std::string> TTextValueFormat::FormatTimestamp(double milliseconds) const {
  if (!IsValidTimestamp(milliseconds)) return std::nullopt;
  // Fractions of a millisecond are dropped. Then the total splits into a day and the milliseconds
  // within it, joined by one blank.
  const auto total = static_cast<int64_t>(std::floor(milliseconds));
  const int64_t day = total / kMillisecondsPerDay;
  // Day 0 writes as the time alone, which ParseTimestamp's fallback reads back as day 0.
  if (day == 0) return time_.Format(total);
  return date_.Format(day) + " " + time_.Format(total % kMillisecondsPerDay);
}

std::optional<double> TTextValueFormat::ParseTimestamp(std::string_view text) const {
  size_t consumed = 0;
  const std::optional<int64_t> day = date_.ParsePrefix(text, consumed);
  // When no date starts the text, the whole text must be a time.
  if (!day) {
    const std::optional<int64_t> time = time_.Parse(text);
    return time ? std::optional<double>(static_cast<double>(*time)) : std::nullopt;
  }
  std::string_view rest = text.substr(consumed);
  int64_t time = 0;
  if (!rest.empty()) {
    // After the date comes either nothing (midnight) or exactly one blank followed by a time that
    // fills the rest.
    if (rest.front() != ' ') return std::nullopt;
    const std::optional<int64_t> parsed = time_.Parse(rest.substr(1));
    if (!parsed) return std::nullopt;
    time = *parsed;
  }
  return static_cast<double>(*day * kMillisecondsPerDay + time);
}

std::optional<std::string> TTextValueFormat::Format(const TFieldDefinition& field,
                                                    const uint8_t* record) const {
  // Empty text rather than none, so export writes an empty value instead of raising.
  if (field.IsBlob() || IsFieldNull(field, record)) return std::string();
  switch (field.data_type) {
    case kTypeString:
      return GetStringField(field, record);
    case kTypeFloat:
      return Decimal(FloatToText(*GetFloatField(field, record)));
    case kTypeBcd: {
      const std::optional<std::string> text = GetBcdField(field, record);
      return text ? std::optional(Decimal(*text)) : std::nullopt;
    }
    case kTypeDate:
    case kTypeTime: {
      const int64_t value = *GetIntegerField(field, record);
      // A stored day or time outside the valid range has no text form.
      const bool valid = field.data_type == kTypeDate ? IsValidDay(value) : IsValidTimeOfDay(value);
      if (!valid) return std::nullopt;
      return (field.data_type == kTypeDate ? date_ : time_).Format(value);
    }
    case kTypeTimestamp:
      return FormatTimestamp(*GetFloatField(field, record));
    case kTypeBytes:
    case kTypeVarBytes:
      return HexText(FieldBytes(field, record));
    case kTypeBoolean:
      return BooleanToText(*GetIntegerField(field, record) != 0);
    case kTypeSmallInt:
    case kTypeWord:
    case kTypeInteger:
    case kTypeLargeInt:
      return std::to_string(*GetIntegerField(field, record));
    default:
      // Other types are converted to a String through the fixed buffer.
      return FormatByConversion(field, record);
  }
}

std::optional<std::string> TTextValueFormat::FormatByConversion(const TFieldDefinition& field,
                                                                const uint8_t* record) const {
  // Every type formatted here (numbers, Booleans) is far shorter than the
  // longest text form.
  std::array<uint8_t, kConvertedValueSize + kBcdSize> buffer{};
  const std::span<const uint8_t> bytes = FieldBytes(field, record);
  // A stored value larger than the buffer has no text form.
  if (bytes.size() > buffer.size()) return std::nullopt;
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  const TValueType from{field.data_type, field.stored_size, field.stored_scale};
  if (!ConvertValue(from, buffer, {kTypeString, kConvertedValueSize, 0})) return std::nullopt;
  // The buffer is zeroed, so the converted text ends at its first zero byte.
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}

bool TTextValueFormat::Parse(const TFieldDefinition& field, std::string_view text,
                             uint8_t* record) const {
  switch (field.data_type) {
    case kTypeString:
      // Always succeeds; the text is stored under the table's locale.
      SetStringField(field, record, text, locale_id_);
      return true;
    case kTypeFloat: {
      const std::optional<std::string> plain = FromDecimal(text);
      // Float goes through ParseByConversion only after the separator is made a dot.
      return plain && ParseByConversion(field, *plain, record);
    }
    case kTypeBcd: {
      const std::optional<std::string> plain = FromDecimal(text);
      return plain && SetBcdField(field, record, *plain);
    }
    case kTypeDate:
    case kTypeTime: {
      const std::optional<int64_t> value =
          (field.data_type == kTypeDate ? date_ : time_).Parse(text);
      if (value) SetIntegerField(field, record, *value);
      return value.has_value();
    }
    case kTypeTimestamp: {
      const std::optional<double> value = ParseTimestamp(text);
      if (value) SetFloatField(field, record, *value);
      return value.has_value();
    }
    case kTypeBytes:
    case kTypeVarBytes: {
      const std::optional<std::vector<uint8_t>> bytes = HexBytes(text);
      // More hexadecimal bytes than the stored size fails; fewer are accepted.
      if (!bytes || bytes->size() > field.stored_size) return false;
      SetFieldBytes(field, record, *bytes);
      return true;
    }
    case kTypeSmallInt:
    case kTypeWord:
    case kTypeInteger:
    case kTypeLargeInt:
      return ParseInteger(field, text, record);
    default:
      return ParseByConversion(field, text, record);
  }
}

bool TTextValueFormat::ParseInteger(const TFieldDefinition& field, std::string_view text,
                                    uint8_t* record) const {
  try {
    // Parsed over the full 64-bit range, then narrowed by FitsInteger to the field's type.
    const int64_t value = TextToInteger(text, std::numeric_limits<int64_t>::min(),
                                        std::numeric_limits<int64_t>::max());
    if (!FitsInteger(field.data_type, value)) return false;
    SetIntegerField(field, record, value);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

bool TTextValueFormat::ParseByConversion(const TFieldDefinition& field, std::string_view text,
                                         uint8_t* record) const {
  // Room for the longest text converted (and its zero) and any value but a
  // String's, which goes through SetStringField instead.
  std::array<uint8_t, kConvertedValueSize + kBcdSize> buffer{};
  // The text must be shorter than kConvertedValueSize to leave room for its zero, which the `size
  // + 1` length counts.
  if (text.size() >= kConvertedValueSize || field.stored_size > buffer.size()) return false;
  std::copy(text.begin(), text.end(), buffer.begin());
  const TValueType from{kTypeString, static_cast<uint32_t>(text.size() + 1), 0};
  if (!ConvertValue(from, buffer, {field.data_type, field.stored_size, field.stored_scale})) {
    return false;
  }
  // Only the field's stored size is copied from the converted buffer into the record.
  SetFieldBytes(field, record, std::span(buffer.data(), field.stored_size));
  return true;
}

}  // namespace tessil
