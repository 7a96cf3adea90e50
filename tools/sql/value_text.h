// The text of one result value as the shell writes it: numbers in their
// shortest exact decimal form, Booleans as true/false, dates YYYY-MM-DD,
// times HH:MM:SS (with .mmm only when the milliseconds are not zero),
// timestamps both joined by a blank, BCD as its decimal text, bytes and
// BLOBs as lowercase hexadecimal, text and memos as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessil {

class TDataCursor;
struct TFieldDefinition;

// The value of `field` in `record`, a record `cursor` just read; none for
// NULL. A BLOB value is read through the cursor (and closed again). Raises
// what reading a BLOB raises.
std::optional<std::string> ValueText(TDataCursor& cursor, uint32_t field_number, uint8_t* record);

// The shortest decimal text that reads back as `value`, without exponent.
std::string ShortestDecimalText(double value);

}  // namespace tessil
