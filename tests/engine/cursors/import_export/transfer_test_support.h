// What the import and export tests share: a table of every field type,
// rows of generated values (text with quotes, delimiters, line breaks and
// Unicode among them), and a comparison of two tables value by value.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/date_time.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "tests/engine/index/test_definitions.h"
#include "tests/engine/tables/table_test_support.h"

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

class TransferTest : public TableTest {
 protected:
  void TearDown() override {
    cursors_.clear();
    TableTest::TearDown();
  }

  TDataCursor& Create(const std::string& name, const TTableDefinition& definition) {
    TDataDirectory& folder = OpenFolder(*session_);
    folder.CloseTableObject(folder.CreateTableObject(name, definition, true));
    return Open(name);
  }
  TDataCursor& Open(const std::string& name) {
    cursors_.push_back(TDataCursor::Create(OpenFolder(*session_)));
    cursors_.back()->SetTableName(name);
    cursors_.back()->OpenCursor();
    return *cursors_.back();
  }

  // Row `n` of the every-type table: values from the sample texts and from
  // n, NULL here and there; dates from 1950 to 2049 (two-digit years).
  static void FillRow(TDataCursor& cursor, int32_t n, uint8_t* record) {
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

  static void InsertRows(TDataCursor& cursor, int32_t count) {
    std::vector<uint8_t> record(cursor.RecordSize());
    for (int32_t n = 1; n <= count; ++n) {
      FillRow(cursor, n, record.data());
      cursor.InsertRecord(record.data());
    }
  }

  static std::vector<std::vector<uint8_t>> Records(TDataCursor& cursor) {
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.MoveToBeginning();
    while (cursor.GetNextRecord(record.data()) == 0)
      records.push_back(record);
    return records;
  }

  // Every non-BLOB field of the two tables holds the same value.
  static void ExpectSameValues(TDataCursor& expected, TDataCursor& actual) {
    const auto want = Records(expected);
    const auto got = Records(actual);
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < want.size(); ++r) {
      for (const TFieldDefinition& field : expected.Fields()) {
        if (field.IsBlob()) continue;
        SCOPED_TRACE("row " + std::to_string(r + 1) + ", field " + field.name);
        const TFieldDefinition& other = actual.FieldByName(field.name);
        ASSERT_EQ(IsFieldNull(other, got[r].data()), IsFieldNull(field, want[r].data()));
        const auto a = FieldBytes(field, want[r].data());
        const auto b = FieldBytes(other, got[r].data());
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()),
                  std::vector<uint8_t>(a.begin(), a.end()));
      }
    }
  }

  static std::vector<std::string> FieldNames(const TDataCursor& cursor) {
    std::vector<std::string> names;
    for (const TFieldDefinition& field : cursor.Fields())
      names.push_back(field.name);
    return names;
  }

  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

}  // namespace tessil
