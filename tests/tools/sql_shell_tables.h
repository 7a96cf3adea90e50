// The tables the shell's tests query, made through a cursor since the SQL
// that creates and fills tables does not run yet: "kinds" holds a column of
// every type with values at the edges (NULLs, empty and Unicode text,
// negative and fractional numbers, the first and last dates, BLOBs); "vault"
// is encrypted.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/date_time.h"
#include "engine/cursors/data_cursor.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil::test {

// Fills one record through the cursor that inserts it.
using TRowFiller = std::function<void(TDataCursor&, uint8_t*)>;

// Starts the engine, creates table name in folder through an exclusive cursor, inserts one record
// per filler in the order given, then stops the engine. The session lives in an inner scope so
// that it closes its database before Stop runs.
inline void MakeTable(const std::string& folder, const std::string& name,
                      TTableDefinition definition, const std::vector<TRowFiller>& rows) {
  TDataEngine::Instance().Start();
  {
    TDataSession session;
    // The password goes into the session before the database is opened, so the cursor can create
    // and fill an encrypted table.
    if (definition.attributes.encrypted) session.AddPassword(definition.attributes.password);
    TDataDirectory& database = session.OpenDatabase("Shell", folder);
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(database);
    cursor->SetTableName(name);
    cursor->SetOptions({.exclusive = true});
    cursor->CreateTable(std::move(definition));
    cursor->OpenCursor();
    // One buffer, sized after OpenCursor from the table's record size, is reused for every row.
    // InitRecord resets it before each filler, so a filler that sets only some fields does not
    // inherit the previous row's values.
    std::vector<uint8_t> record(cursor->RecordSize());
    for (const TRowFiller& fill : rows) {
      cursor->InitRecord(record.data());
      fill(*cursor, record.data());
      cursor->InsertRecord(record.data());
    }
    cursor->CloseCursor();
    session.CloseDatabase(&database);
  }
  TDataEngine::Instance().Stop();
}

// field is a field number as given to MakeField (12 is Memo, 13 is Picture), not an index into
// Fields(). The blob is opened for reading and writing, and the bytes are written from offset 0.
inline void WriteBlobText(TDataCursor& cursor, uint32_t field, uint8_t* record,
                          const std::string& bytes) {
  cursor.OpenBlob(field, record, false, TBlobOpenMode::kReadWrite, false);
  cursor.WriteBlob(field, record, false, uint32_t(bytes.size()),
                   reinterpret_cast<const uint8_t*>(bytes.data()), 0);
}

// Thirteen fields numbered 1 to 13, one per data type, in the order the fillers index them through
// Fields(): f[0] is Name and f[12] is Picture. Price has scale 2, so values such as -12.5 and
// 99999.99 fit, and Raw holds exactly the three bytes each filler gives it.
inline TTableDefinition KindsDefinition() {
  TFieldDefinition price = MakeField(10, "Price", kTypeBcd);
  price.declared_scale = 2;
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Name", kTypeString, 20),
                       MakeField(2, "Born", kTypeDate),
                       MakeField(3, "At", kTypeTime),
                       MakeField(4, "Stamp", kTypeTimestamp),
                       MakeField(5, "Ok", kTypeBoolean),
                       MakeField(6, "Small", kTypeSmallInt),
                       MakeField(7, "Count", kTypeInteger),
                       MakeField(8, "Big", kTypeLargeInt),
                       MakeField(9, "Ratio", kTypeFloat),
                       price,
                       MakeField(11, "Raw", kTypeBytes, 3),
                       MakeField(12, "Memo", kTypeBlob, 0, kSubTypeMemo),
                       MakeField(13, "Picture", kTypeBlob, 0, kSubTypeGraphic)};
  definition.indexes.push_back(MakeIndex("ByName", {1}, false));
  return definition;
}

// Three rows: the low ends, the high ends, and every column NULL.
inline void MakeKindsTable(const std::string& folder) {
  // Day numbers of 1 January of year 1 and 31 December 9999. The timestamps below are a day number
  // times kMillisecondsPerDay plus milliseconds into the day, so the high row's 45,296,000 ms is
  // 12:34:56.
  const int32_t first_day = DayNumber({1, 1, 1});
  const int32_t last_day = DayNumber({9999, 12, 31});
  auto low = [=](TDataCursor& cursor, uint8_t* record) {
    const auto& f = cursor.Fields();
    SetStringField(f[0], record, "Zoë, \"☃\"", 0);
    SetIntegerField(f[1], record, first_day);
    SetIntegerField(f[2], record, 0);
    SetFloatField(f[3], record, double(first_day) * kMillisecondsPerDay);
    SetIntegerField(f[4], record, 0);
    SetIntegerField(f[5], record, -32768);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    SetIntegerField(f[6], record, -2147483647 - 1);
    SetIntegerField(f[7], record, INT64_MIN);
    SetFloatField(f[8], record, -0.1);
    SetBcdField(f[9], record, "-12.5");
    const uint8_t raw[] = {0x00, 0xab, 0xff};
    SetFieldBytes(f[10], record, raw);
    WriteBlobText(cursor, 12, record, "line one,\nline \"two\"");
    WriteBlobText(cursor, 13, record, std::string("\x01\xfe", 2));
  };
  auto high = [=](TDataCursor& cursor, uint8_t* record) {
    const auto& f = cursor.Fields();
    SetStringField(f[0], record, "plain", 0);
    SetIntegerField(f[1], record, last_day);
    SetIntegerField(f[2], record, kMillisecondsPerDay - 1);
    SetFloatField(f[3], record, double(last_day) * kMillisecondsPerDay + 45'296'000);
    SetIntegerField(f[4], record, 1);
    SetIntegerField(f[5], record, 32767);
    SetIntegerField(f[6], record, 2147483647);
    SetIntegerField(f[7], record, INT64_MAX);
    SetFloatField(f[8], record, 1e21);
    SetBcdField(f[9], record, "99999.99");
    const uint8_t raw[] = {0x10, 0x20, 0x30};
    SetFieldBytes(f[10], record, raw);
  };
  // Every field, blobs included, is set NULL.
  auto nulls = [](TDataCursor& cursor, uint8_t* record) {
    for (const TFieldDefinition& field : cursor.Fields())
      SetFieldNull(field, record);
  };
  MakeTable(folder, "kinds", KindsDefinition(), {low, high, nulls});
}

// "vault": one encrypted row.
inline void MakeVaultTable(const std::string& folder, const std::string& password) {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Secret", kTypeString, 10)};
  definition.attributes.encrypted = true;
  definition.attributes.password = password;
  // The single row is filled by field number 1 rather than through Fields().
  MakeTable(folder, "vault", definition, {[](TDataCursor& cursor, uint8_t* record) {
              SetStringField(cursor.Field(1), record, "hidden", 0);
            }});
}

}  // namespace tessil::test
