// Reading and writing field values in a record buffer of a data file, in the
// stored formats: each field slot is a null flag byte (1 = has a value)
// followed by the value bytes; a NULL value has its bytes zeroed. The pseudo
// fields RecordID and RecordHash are read from the record prefix, are never
// NULL, and cannot be set here.
//
// Every function requires `record` to hold a whole record of the layout the
// field definition belongs to (the data file checks layouts when it opens).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/bcd.h"
#include "engine/storage/field_definition.h"

namespace tessil {

bool IsFieldNull(const TFieldDefinition& field, const uint8_t* record);
// The value bytes (StoredSize of them), whatever the null flag says.
std::span<const uint8_t> FieldBytes(const TFieldDefinition& field, const uint8_t* record);
void SetFieldNull(const TFieldDefinition& field, uint8_t* record);
// Copies `value` (cut or zero-padded to StoredSize) and sets the null flag.
void SetFieldBytes(const TFieldDefinition& field, uint8_t* record, std::span<const uint8_t> value);

// String fields. Storing removes trailing blanks (unless the field is fixed
// length), applies the field's letter case in the table's locale, cuts the
// text to the field's size on a character boundary, and stores an empty
// string as NULL.
std::optional<std::string> GetStringField(const TFieldDefinition& field, const uint8_t* record);
void SetStringField(const TFieldDefinition& field, uint8_t* record, std::string_view text,
                    uint32_t locale_id);

// Boolean, SmallInt, Word, Integer, LargeInt, Date and Time fields, and the
// RecordID. Booleans store any value other than 0 as 1.
std::optional<int64_t> GetIntegerField(const TFieldDefinition& field, const uint8_t* record);
void SetIntegerField(const TFieldDefinition& field, uint8_t* record, int64_t value);

// Float (and Currency) and Timestamp fields.
std::optional<double> GetFloatField(const TFieldDefinition& field, const uint8_t* record);
void SetFloatField(const TFieldDefinition& field, uint8_t* record, double value);

// BCD fields as decimal text; false when `text` is not a decimal number.
std::optional<std::string> GetBcdField(const TFieldDefinition& field, const uint8_t* record);
bool SetBcdField(const TFieldDefinition& field, uint8_t* record, std::string_view text);

// BLOB fields: the location of the value in the BLOB file (0 for none) and the
// change number written with it.
int32_t BlobLocation(const TFieldDefinition& field, const uint8_t* record);
uint32_t BlobChangeNumber(const TFieldDefinition& field, const uint8_t* record);
void SetBlobLocation(const TFieldDefinition& field, uint8_t* record, int32_t location,
                     uint32_t change_number);

// The value as text for display: NULL as an empty optional, dates and times in
// their canonical forms, bytes in hexadecimal, BLOBs as their location.
std::optional<std::string> FieldValueText(const TFieldDefinition& field, const uint8_t* record);

}  // namespace tessil
