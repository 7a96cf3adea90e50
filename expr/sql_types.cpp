/*
 * Translates between SQL type names and the engine's data type and subtype codes. FindSqlType
 * reads a name by scanning kSqlTypes. SqlTypeName maps a code pair back through kTypeTexts.
 * SqlTypeSize writes the size suffix from a checked node's size and scale.
 */
#include "expr/sql_types.h"

#include <array>

#include "consts/data_types.h"
#include "engine/core/names.h"
#include "expr/exp_token.h"

namespace tessil {
namespace {

using enum TTypeArgs;

// Several spellings share one code pair (INT and INTEGER, DECIMAL and NUMERIC, BINARY and BYTES
// ...). The last column says what the parser may read after the name, so INTEGER may take IDENTITY
// while AUTOINC takes nothing.
constexpr TSqlTypeName kSqlTypes[] = {
    {"SMALLINT", kTypeSmallInt, kSubTypeNone, None},
    {"WORD", kTypeWord, kSubTypeNone, None},
    {"INTEGER", kTypeInteger, kSubTypeNone, Identity},
    {"INT", kTypeInteger, kSubTypeNone, Identity},
    {"LARGEINT", kTypeLargeInt, kSubTypeNone, None},
    {"AUTOINC", kTypeInteger, kSubTypeAutoInc, None},
    {"DECIMAL", kTypeBcd, kSubTypeNone, PrecisionScale},
    {"NUMERIC", kTypeBcd, kSubTypeNone, PrecisionScale},
    {"FLOAT", kTypeFloat, kSubTypeNone, PrecisionScale},
    {"MONEY", kTypeFloat, kSubTypeCurrency, None},
    {"CHARACTER", kTypeString, kSubTypeFixedChar, Length},
    {"CHAR", kTypeString, kSubTypeFixedChar, Length},
    {"VARCHAR", kTypeString, kSubTypeNone, Length},
    {"WIDECHAR", kTypeString, kSubTypeWideChar, Length},
    {"GUID", kTypeString, kSubTypeGuid, None},
    {"BYTES", kTypeBytes, kSubTypeNone, Length},
    {"BINARY", kTypeBytes, kSubTypeNone, Length},
    {"VARBYTES", kTypeVarBytes, kSubTypeNone, Length},
    {"VARBINARY", kTypeVarBytes, kSubTypeNone, Length},
    {"DATE", kTypeDate, kSubTypeNone, None},
    {"TIME", kTypeTime, kSubTypeNone, None},
    {"TIMESTAMP", kTypeTimestamp, kSubTypeNone, None},
    {"BOOLEAN", kTypeBoolean, kSubTypeNone, None},
    {"BOOL", kTypeBoolean, kSubTypeNone, None},
    {"BIT", kTypeBoolean, kSubTypeNone, None},
    {"BLOB", kTypeBlob, kSubTypeNone, None},
    {"LONGVARBINARY", kTypeBlob, kSubTypeNone, None},
    {"LONGVARCHAR", kTypeBlob, kSubTypeMemo, None},
    {"MEMO", kTypeBlob, kSubTypeMemo, None},
    {"GRAPHIC", kTypeBlob, kSubTypeGraphic, None},
};

// The name written for each type and subtype; the first entry of a type is
// its plain form.
struct TTypeText {
  uint8_t type;
  uint8_t sub_type;
  std::string_view name;
};

// Each listed pair has exactly one name, so NUMERIC or INT read in is written back as DECIMAL or
// INTEGER. Each type's kSubTypeNone entry stands before its subtypes, which SqlTypeName's fallback
// relies on.
constexpr TTypeText kTypeTexts[] = {
    {kTypeString, kSubTypeNone, "VARCHAR"},      {kTypeString, kSubTypeFixedChar, "CHAR"},
    {kTypeString, kSubTypeWideChar, "WIDECHAR"}, {kTypeString, kSubTypeGuid, "GUID"},
    {kTypeDate, kSubTypeNone, "DATE"},           {kTypeBlob, kSubTypeNone, "BLOB"},
    {kTypeBlob, kSubTypeMemo, "MEMO"},           {kTypeBlob, kSubTypeGraphic, "GRAPHIC"},
    {kTypeBoolean, kSubTypeNone, "BOOLEAN"},     {kTypeSmallInt, kSubTypeNone, "SMALLINT"},
    {kTypeInteger, kSubTypeNone, "INTEGER"},     {kTypeInteger, kSubTypeAutoInc, "AUTOINC"},
    {kTypeFloat, kSubTypeNone, "FLOAT"},         {kTypeFloat, kSubTypeCurrency, "MONEY"},
    {kTypeBcd, kSubTypeNone, "DECIMAL"},         {kTypeBytes, kSubTypeNone, "BYTES"},
    {kTypeVarBytes, kSubTypeNone, "VARBYTES"},   {kTypeTime, kSubTypeNone, "TIME"},
    {kTypeTimestamp, kSubTypeNone, "TIMESTAMP"}, {kTypeWord, kSubTypeNone, "WORD"},
    {kTypeLargeInt, kSubTypeNone, "LARGEINT"},
};

}  // namespace

const TSqlTypeName* FindSqlType(std::string_view name) {
  // This is a linear scan compared by SameName; the first matching entry wins, and nullptr comes
  // back when none matches.
  for (const TSqlTypeName& type : kSqlTypes) {
    if (SameName(type.name, name)) return &type;
  }
  return nullptr;
}

std::string_view SqlTypeName(uint8_t type, uint8_t sub_type) {
  std::string_view plain;
  // An exact pair wins. Otherwise the first entry of the type is used, so a String with an
  // unlisted subtype reads VARCHAR, and a type absent from the table gives an empty view.
  for (const TTypeText& text : kTypeTexts) {
    if (text.type != type) continue;
    if (text.sub_type == sub_type) return text.name;
    if (plain.empty()) plain = text.name;
  }
  return plain;
}

std::string SqlTypeSize(const TExpToken& node) {
  switch (node.data_type) {
    case kTypeString:
      if (node.sub_type == kSubTypeGuid) return {};
      // The length shown is the size less one: size 11 prints (10), and size 0 prints (0).
      return "(" + std::to_string(node.size > 0 ? node.size - 1 : 0) + ")";
    case kTypeBytes:
    case kTypeVarBytes:
      return "(" + std::to_string(node.size) + ")";
    case kTypeBcd:
      // Only the scale is written, with the precision always shown as 0: scale 2 prints (0,2).
      return "(0," + std::to_string(node.scale) + ")";
    default:
      return {};
  }
}

}  // namespace tessil
