// The SQL names of the field data types, read by ParseDataType and written
// back when a CAST is printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessil {

class TExpToken;

// What may follow a type name.
enum class TTypeArgs : uint8_t {
  None,
  Length,          // "(" length ")", required
  PrecisionScale,  // optional "(" precision "," scale ")"
  Identity,        // an optional IDENTITY makes the Integer an AutoInc
};

struct TSqlTypeName {
  std::string_view name;
  uint8_t type;
  uint8_t sub_type;
  TTypeArgs args;
};

// The SQL type named `name` (ignoring case), or nullptr.
const TSqlTypeName* FindSqlType(std::string_view name);

// The SQL name of `type` with `sub_type` ("VARCHAR", "AUTOINC" ...); empty for
// a type without one.
std::string_view SqlTypeName(uint8_t type, uint8_t sub_type);

// The size part of the SQL text of a checked type: "(n)" for strings and
// bytes, "(0,scale)" for BCD, empty for the other types.
std::string SqlTypeSize(const TExpToken& node);

}  // namespace tessil
