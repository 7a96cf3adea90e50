// Field data types: the type codes a field definition stores and expression
// nodes carry, the subtypes that change behaviour, and the size each type's
// value takes in a record.
#pragma once

#include <array>
#include <cstdint>

namespace tessil {

inline constexpr uint8_t kTypeString = 1;
inline constexpr uint8_t kTypeDate = 2;
inline constexpr uint8_t kTypeBlob = 3;
inline constexpr uint8_t kTypeBoolean = 4;
inline constexpr uint8_t kTypeSmallInt = 5;
inline constexpr uint8_t kTypeInteger = 6;
inline constexpr uint8_t kTypeFloat = 7;
inline constexpr uint8_t kTypeBcd = 8;
inline constexpr uint8_t kTypeBytes = 9;
inline constexpr uint8_t kTypeTime = 10;
inline constexpr uint8_t kTypeTimestamp = 11;
inline constexpr uint8_t kTypeWord = 12;
inline constexpr uint8_t kTypeVarBytes = 15;
inline constexpr uint8_t kTypeLargeInt = 18;

inline constexpr uint8_t kSubTypeNone = 0;
inline constexpr uint8_t kSubTypeCurrency = 21;   // Float
inline constexpr uint8_t kSubTypeMemo = 22;       // BLOB holding text
inline constexpr uint8_t kSubTypeGraphic = 26;    // BLOB
inline constexpr uint8_t kSubTypeAutoInc = 29;    // Integer
inline constexpr uint8_t kSubTypeFixedChar = 31;  // String keeping trailing blanks
inline constexpr uint8_t kSubTypeWideChar = 32;   // String of wide characters
inline constexpr uint8_t kSubTypeGuid = 50;       // String holding GUID text

// The size of a type's value in a record, its null flag not counted. String,
// Bytes and VarBytes take their declared size instead (0 here); a String adds
// its terminating zero, a wide String twice the declared size plus one.
struct TDataTypeInfo {
  uint8_t code;
  const char* name;
  uint16_t stored_size;
};

inline constexpr std::array<TDataTypeInfo, 14> kDataTypes{{
    {kTypeString, "String", 0},
    {kTypeDate, "Date", 4},
    {kTypeBlob, "BLOB", 8},
    {kTypeBoolean, "Boolean", 2},
    {kTypeSmallInt, "SmallInt", 2},
    {kTypeInteger, "Integer", 4},
    {kTypeFloat, "Float", 8},
    {kTypeBcd, "BCD", 34},
    {kTypeBytes, "Bytes", 0},
    {kTypeTime, "Time", 4},
    {kTypeTimestamp, "Timestamp", 8},
    {kTypeWord, "Word", 2},
    {kTypeVarBytes, "VarBytes", 0},
    {kTypeLargeInt, "LargeInt", 8},
}};

// The entry of `code`, or nullptr for a code tables do not use.
constexpr const TDataTypeInfo* FindDataType(uint8_t code) {
  for (const TDataTypeInfo& info : kDataTypes) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

}  // namespace tessil
