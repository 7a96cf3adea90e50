// TTextValueFormat: field values as the text of an import or export file.
// Float, Currency and BCD values use the options' decimal separator; Date,
// Time and Timestamp values the date and time patterns (a Timestamp is the
// date, a blank and the time); Bytes and VarBytes are hexadecimal digits;
// every other type takes the canonical text forms of the expression layer.
// Export and import share it, so what one writes the other reads back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cursors/data_cursor.h"
#include "engine/cursors/table_export_dates.h"

namespace tessil {

class TTextValueFormat {
 public:
  // `locale_id` is the table's (String values are stored in its case rules).
  TTextValueFormat(const TTextTransferOptions& options, uint32_t locale_id);

  // The text of `field`'s value in `record`; empty for NULL and for BLOB
  // fields, none for a value without a text form.
  std::optional<std::string> Format(const TFieldDefinition& field, const uint8_t* record) const;
  // Stores the value `text` names in `field` of `record`; false, the field
  // untouched, when the text is no value of the field's type.
  bool Parse(const TFieldDefinition& field, std::string_view text, uint8_t* record) const;

 private:
  std::string Decimal(std::string text) const;
  std::optional<std::string> FromDecimal(std::string_view text) const;
  std::optional<std::string> FormatTimestamp(double milliseconds) const;
  std::optional<double> ParseTimestamp(std::string_view text) const;
  std::optional<std::string> FormatByConversion(const TFieldDefinition& field,
                                                const uint8_t* record) const;
  bool ParseByConversion(const TFieldDefinition& field, std::string_view text,
                         uint8_t* record) const;
  bool ParseInteger(const TFieldDefinition& field, std::string_view text, uint8_t* record) const;

  char decimal_separator_;
  uint32_t locale_id_;
  TDateTimePattern date_;
  TDateTimePattern time_;
};

}  // namespace tessil
