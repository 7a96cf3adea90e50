// The every-type table of the import and export tests and the import
// fuzzer: a field of every type, and rows of generated values (text with
// quotes, delimiters, line breaks and Unicode among them, NULLs here and
// there). Free of the test framework, so that the fuzzer can use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/date_time.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil {

inline TTableDefinition EveryTypeTable() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger),
                       MakeField(2, "Name", kTypeString, 40),
                       MakeField(3, "Born", kTypeDate),
                       MakeField(4, "Active", kTypeBoolean),
                       MakeField(5, "Small", kTypeSmallInt),
                       MakeField(6, "Ratio", kTypeFloat),
                       MakeField(7, "Price", kTypeBcd),
                       MakeField(8, "Raw", kTypeBytes, 4),
                       MakeField(9, "At", kTypeTime),
                       MakeField(10, "Stamp", kTypeTimestamp),
                       MakeField(11, "Count", kTypeWord),
                       MakeField(12, "Var", kTypeVarBytes, 6),
                       MakeField(13, "Big", kTypeLargeInt),
                       MakeField(14, "Notes", kTypeBlob, 0, kSubTypeMemo),
                       MakeField(15, "Cash", kTypeFloat, 0, kSubTypeCurrency)};
  definition.fields[6].declared_scale = 2;
  definition.indexes = {MakeIndex("", {1}, true)};
  return definition;
}

inline const std::vector<std::string>& SampleTexts() {
  static const std::vector<std::string> texts = {
      "plain",        "He said \"hi\"", "it's", "a,b;c|d\te", "line1\r\nline2\nline3",
      "Grüße 東京 😀", " lead",          "\"\"", "'quoted'",   "",
  };
  return texts;
}

// Row `n` of the every-type table: values from the sample texts and from
// n, NULL here and there; dates from 1950 to 2049 (two-digit years).
inline void FillEveryTypeRow(TDataCursor& cursor, int32_t n, uint8_t* record) {
  cursor.InitRecord(record);
  const auto& f = cursor.Fields();
  SetIntegerField(f[0], record, n);
  const std::string& text = SampleTexts()[size_t(n) % SampleTexts().size()];
  if (!text.empty()) SetStringField(f[1], record, text, 0);
  SetIntegerField(f[2], record, DayNumber({1950 + n % 100, 1 + n % 12, 1 + n % 28}));
  SetIntegerField(f[3], record, n % 2);
  if (n % 5 != 0) SetIntegerField(f[4], record, -300 * n);
  SetFloatField(f[5], record, n * 1.125 - 40);
  SetBcdField(f[6], record, std::to_string(n * 7) + "." + std::to_string(10 + n % 90));
  const uint8_t raw[4] = {uint8_t(n), 0, uint8_t(255 - n), 0x2C};
  SetFieldBytes(f[7], record, raw);
  SetIntegerField(f[8], record, (n * 3'723'457) % kMillisecondsPerDay);
  // Every ninth a time of day alone (day 0).
  const double day = n % 9 == 0 ? 0 : double(DayNumber({2000, 2, 29}) + n);
  SetFloatField(f[9], record, day * kMillisecondsPerDay + n * 1001);
  SetIntegerField(f[10], record, 65535 - n);
  const uint8_t var[6] = {uint8_t(n % 4), uint8_t(n), '"', ',', 0, 9};
  SetFieldBytes(f[11], record, var);
  SetIntegerField(f[12], record, (int64_t(n) << 40) - 5);
  SetFloatField(f[14], record, n * 0.25);
}

}  // namespace tessil
