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
#include "tests/engine/cursors/import_export/every_type_rows.h"
#include "tests/engine/tables/table_test_support.h"

namespace tessil {

// TransferTest adds owned cursors to TableTest: every cursor handed out by Create or Open lives in
// cursors_ until TearDown, so the references they return stay usable for the whole test.
class TransferTest : public TableTest {
 protected:
  // Clearing cursors_ before TableTest::TearDown means every cursor is destroyed before the base
  // teardown runs.
  void TearDown() override {
    cursors_.clear();
    TableTest::TearDown();
  }

  // The table object is created and closed at once, and only then opened through a new cursor, so
  // the returned cursor is the only handle the test holds.
  TDataCursor& Create(const std::string& name, const TTableDefinition& definition) {
    TDataDirectory& folder = OpenFolder(*session_);
    folder.CloseTableObject(folder.CreateTableObject(name, definition, true));
    return Open(name);
  }
  // Each call adds a new cursor, so opening the same name twice gives two independent cursors.
  // SetTableName has to come before OpenCursor.
  TDataCursor& Open(const std::string& name) {
    cursors_.push_back(TDataCursor::Create(OpenFolder(*session_)));
    cursors_.back()->SetTableName(name);
    cursors_.back()->OpenCursor();
    return *cursors_.back();
  }

  // Rows are numbered from 1 to count, and each number is passed to FillEveryTypeRow. A count of
  // zero or less inserts nothing. The single buffer sized by RecordSize is reused for every row.
  static void InsertRows(TDataCursor& cursor, int32_t count) {
    std::vector<uint8_t> record(cursor.RecordSize());
    for (int32_t n = 1; n <= count; ++n) {
      FillEveryTypeRow(cursor, n, record.data());
      cursor.InsertRecord(record.data());
    }
  }

  // The cursor is rewound first, so the result does not depend on where it stood. Reading stops at
  // the first nonzero return of GetNextRecord. Records come back in the cursor's current order,
  // each one a copy of the buffer.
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
    // The row counts are asserted first, so got[r] is never read past its end. Fields are matched
    // by name, so the two tables may order their fields differently. Each side's bytes are read
    // with that side's own definition.
    const auto want = Records(expected);
    const auto got = Records(actual);
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < want.size(); ++r) {
      for (const TFieldDefinition& field : expected.Fields()) {
        if (field.IsBlob()) continue;
        SCOPED_TRACE("row " + std::to_string(r + 1) + ", field " + field.name);
        const TFieldDefinition& other = actual.FieldByName(field.name);
        // Null flags are compared before bytes. The ASSERT ends the test at the first row and
        // field whose null flags differ.
        ASSERT_EQ(IsFieldNull(other, got[r].data()), IsFieldNull(field, want[r].data()));
        const auto a = FieldBytes(field, want[r].data());
        const auto b = FieldBytes(other, got[r].data());
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()),
                  std::vector<uint8_t>(a.begin(), a.end()));
      }
    }
  }

  // Names are returned in the order of the cursor's field definitions.
  static std::vector<std::string> FieldNames(const TDataCursor& cursor) {
    std::vector<std::string> names;
    for (const TFieldDefinition& field : cursor.Fields())
      names.push_back(field.name);
    return names;
  }

  // The fixture owns every cursor returned by Create and Open.
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

}  // namespace tessil
