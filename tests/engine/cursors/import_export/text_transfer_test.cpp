/*
 * Exercises text export and import with the every-type and small tables. Round trips send each
 * option set in kTextCases through ExportToText and back through ImportFromText into a fresh
 * table; other tests pin down the exact text written, how export follows the range, how date and
 * time patterns format and parse, and how import reads byte-order marks, names lines, quotes and
 * empty values. Failing imports must raise an engine error naming the line and column of the
 * fault, keeping the rows read before it.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "consts/error_codes.h"
#include "engine/cursors/table_export_dates.h"
#include "expr/text_forms.h"
#include "tests/engine/cursors/import_export/transfer_test_support.h"

namespace tessil {
namespace {

struct TTextCase {
  const char* name;
  TTextTransferOptions options;
};

// Each set changes delimiter, quote, names line, decimal separator or date and time format; the
// last puts a decimal comma into comma-delimited text.
const TTextCase kTextCases[] = {
    {"defaults", {}},
    {"semicolons, single quotes, names, decimal comma, day first",
     {.delimiter = ';',
      .quote = '\'',
      .field_names = true,
      .decimal_separator = ',',
      .date_format = "dd/mm/yyyy",
      .time_format = "hh:nn:ss.zzz"}},
    {"tabs, names, short years, twelve-hour times",
     {.delimiter = '\t',
      .field_names = true,
      .date_format = "m/d/yy",
      .time_format = "h:nn:ss.zzz ampm"}},
    {"bars, packed date and time",
     {.delimiter = '|',
      .decimal_separator = ',',
      .date_format = "yyyymmdd",
      .time_format = "hhnnsszzz"}},
    {"decimal comma inside comma-delimited values",
     {.field_names = true, .decimal_separator = ','}},
};

TEST_F(TransferTest, ExportThenImportKeepsEveryValue) {
  TDataCursor& source = Create("source", EveryTypeTable());
  InsertRows(source, 40);
  for (const TTextCase& test : kTextCases) {
    SCOPED_TRACE(test.name);
    TTextTransferOptions options = test.options;
    // Every field is named, so every column is written.
    options.fields = FieldNames(source);
    const std::string file = folder_ / "rows.txt";
    EXPECT_EQ(source.ExportToText(file, options), 40);
    TDataCursor& target = Create("target", EveryTypeTable());
    if (options.field_names) options.fields.clear();  // the names line decides
    // The target gets all 40 rows back, equal to the source value for value.
    EXPECT_EQ(target.ImportFromText(file, options), 40);
    ExpectSameValues(source, target);
    target.CloseCursor();
  }
}

TEST_F(TransferTest, ExportWritesStringsQuotedAndNumbersBare) {
  TDataCursor& source = Create("source", EveryTypeTable());
  InsertRows(source, 2);
  const std::string file = folder_ / "out.csv";
  source.ExportToText(file, {.field_names = true, .fields = {"Id", "Name", "Notes", "Small"}});
  // Row 1 takes SampleTexts()[1] and row 2 SampleTexts()[2]; quotes inside a string are doubled,
  // the empty Notes memo writes nothing between its commas, and Small is -300 times n.
  EXPECT_EQ(folder_.Read("out.csv"),
            "Id,Name,Notes,Small\r\n1,\"He said \"\"hi\"\"\",,-300\r\n2,\"it's\",,-600\r\n");
  const uint16_t code = [&] {
    try {
      // A second export to the same file with default options, which name no fields, must raise
      // TESSIL_EXPORTERROR.
      source.ExportToText(file, {});
    } catch (const ETESSILEngineError& error) {
      return error.ErrorCode();
    }
    return uint16_t(0);
  }();
  EXPECT_EQ(code, TESSIL_EXPORTERROR);
}

TEST_F(TransferTest, ExportFollowsTheCursorOrderAndRange) {
  TDataCursor& source = Create("source", EveryTypeTable());
  InsertRows(source, 5);
  std::vector<uint8_t> low(source.RecordSize()), high(source.RecordSize());
  SetIntegerField(source.Field(1), low.data(), 2);
  SetIntegerField(source.Field(1), high.data(), 4);
  source.SetRange({.record = low.data()}, {.record = high.data()});
  // Only ids 2, 3 and 4 lie in the range, and they are written in index order.
  EXPECT_EQ(source.ExportToText(folder_ / "range.csv", {.fields = {"Id"}}), 3);
  EXPECT_EQ(folder_.Read("range.csv"), "2\r\n3\r\n4\r\n");
}

TEST(DateTimePatternTest, CanonicalFormsAreTheExpressionLayers) {
  const TDateTimePattern date(TDateTimePattern::TKind::kDate, "");
  const TDateTimePattern time(TDateTimePattern::TKind::kTime, "");
  // With an empty pattern the forms are those of DateToText and TimeToText, and each parses back
  // to the same number.
  for (const int32_t day : {1, 2, 400, 36'500, 730'120, 3'652'059}) {
    EXPECT_EQ(date.Format(day), DateToText(day));
    EXPECT_EQ(date.Parse(DateToText(day)), day);
  }
  for (const int32_t ms : {0, 1, 999, 1000, 60'000, 61'001, 3'600'000, 86'399'999}) {
    EXPECT_EQ(time.Format(ms), TimeToText(ms));
    EXPECT_EQ(time.Parse(TimeToText(ms)), ms);
  }
  const TDateTimePattern twelve(TDateTimePattern::TKind::kTime, "h:nn ampm");
  // Midnight is 12 AM; 13:05 becomes 1:05 PM.
  EXPECT_EQ(twelve.Format(0), "12:00 AM");
  EXPECT_EQ(twelve.Format(13 * 3'600'000 + 5 * 60'000), "1:05 PM");
  // A lowercase pm is accepted: 12:30 pm is 45,000,000 milliseconds.
  EXPECT_EQ(twelve.Parse("12:30 pm"), 12 * 3'600'000 + 30 * 60'000);
  // Thirteen is no hour on a twelve-hour clock, and 31 February no date, so both parses fail.
  EXPECT_FALSE(twelve.Parse("13:00 PM"));
  EXPECT_FALSE(TDateTimePattern(TDateTimePattern::TKind::kDate, "dd.mm.yyyy").Parse("31.02.2020"));
}

TTableDefinition SmallTable() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger), MakeField(2, "Name", kTypeString, 20),
                       MakeField(3, "Qty", kTypeInteger)};
  // Qty's default of 7 shows wherever an import leaves it empty.
  definition.fields[2].default_value = "7";
  definition.indexes = {MakeIndex("", {1}, true)};
  return definition;
}

TEST_F(TransferTest, ImportReadsTheLinesAsWritten) {
  TDataCursor& table = Create("small", SmallTable());
  // A byte-order mark, a names line with a column the table lacks, a
  // doubled quote, an empty value (the default stays), a last line without
  // a line end, and bare line feeds.
  folder_.Write("in.csv",
                "\xEF\xBB\xBFId,Unknown,Name,Qty\r\n"
                "1,zz,\"say \"\"hi\"\"\",\n"
                "  2 , , 'x''y' , 5\r\n"
                "\r\n"
                "3,,,");
  std::vector<int> percents;
  table.SetCallbacks({.progress = [&](int percent) { percents.push_back(percent); }});
  // The Unknown column is dropped, the blank line yields no row, and progress ends at 100 percent.
  EXPECT_EQ(table.ImportFromText(folder_ / "in.csv", {.field_names = true, .progress = true}), 3);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  const auto rows = Records(table);
  ASSERT_EQ(rows.size(), 3u);
  const auto& f = table.Fields();
  EXPECT_EQ(GetStringField(f[1], rows[0].data()), "say \"hi\"");
  EXPECT_EQ(GetIntegerField(f[2], rows[0].data()), 7);
  // Spaces around values are trimmed and single quotes quote too, a doubled one standing for one
  // quote.
  EXPECT_EQ(GetStringField(f[1], rows[1].data()), "x'y");
  EXPECT_EQ(GetIntegerField(f[2], rows[1].data()), 5);
  // An empty Name, having no default, stays NULL.
  EXPECT_FALSE(GetStringField(f[1], rows[2].data()));
}

// A names line places every column, the unnamed ones too: a column whose
// name is empty (or one the table lacks) is dropped, and the columns after
// it keep their places.
TEST_F(TransferTest, NamesLineKeepsEveryColumnInItsPlace) {
  const std::pair<const char*, const char*> kLines[] = {
      {"Id,,Name\r\n", "1,x,Bob\r\n"},     {",Id,Name\r\n", "x,1,Bob\r\n"},
      {"Id,Name,\r\n", "1,Bob,x\r\n"},     {"Id, ,Name\r\n", "1,x,Bob\r\n"},
      {"Id,\"\",Name\r\n", "1,x,Bob\r\n"}, {"Id;;Name\r\n", "1;x;Bob\r\n"},
  };
  for (const auto& [names, values] : kLines) {
    SCOPED_TRACE(names);
    TDataCursor& table = Create("small", SmallTable());
    folder_.Write("named.csv", std::string(names) + values);
    // The one layout written with semicolons is read with them as delimiter.
    const char delimiter = std::string_view(names).find(';') == std::string_view::npos ? ',' : ';';
    EXPECT_EQ(
        table.ImportFromText(folder_ / "named.csv", {.delimiter = delimiter, .field_names = true}),
        1);
    const auto rows = Records(table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(GetIntegerField(table.Fields()[0], rows[0].data()), 1);
    EXPECT_EQ(GetStringField(table.Fields()[1], rows[0].data()), "Bob");
    // In every layout the x column is dropped and Qty keeps its default.
    EXPECT_EQ(GetIntegerField(table.Fields()[2], rows[0].data()), 7);
    table.CloseCursor();
  }
}

// The line and column count from 1; imported is the number of rows kept before the fault.
struct TBadImport {
  std::string text;
  const char* message;
  uint32_t line;
  uint32_t column;
  int32_t imported;
};

const TBadImport kBadImports[] = {
    {"1,\"a\",2\r\n2,\"b\",x\r\n", "Invalid expression x found in Import data", 2, 7, 1},
    {"1,\"a\",2,4\r\n", "Invalid number of fields in Import data", 1, 9, 0},
    {"1,\"abc,2\r\n", "Missing \" in Import data", 1, 3, 0},
    {"1,'abc,2", "Missing ' in Import data", 1, 3, 0},
    {"1,\"a\",2\r3\r\n", "Expected line feed but instead found 3 in Import data", 1, 9, 0},
    {"1,\"a\",2\r", "Expected line feed but instead found the end of the data in Import data", 1, 9,
     0},
    {"1,\"a\"b,2\r\n", "Invalid expression b found in Import data", 1, 6, 0},
    {std::string("1,\"a\",2\r\n\0,x\r\n", 14), "Invalid expression #0 found", 2, 1, 1},
    {"99999999999,\"a\",1\r\n", "Invalid expression 99999999999 found in Import data", 1, 1, 0},
    {"1,\"a\r\nb\",2\r\nx,\"c\",3\r\n", "Invalid expression x found in Import data", 3, 1, 1},
    {"1,2,3\r\n4,5,six\r\n", "Invalid expression six found in Import data", 2, 5, 1},
    // A fault after a quoted value that spans lines is placed on its last line.
    {"1,\"a\r\nb\"x,2\r\n", "Invalid expression x found in Import data", 2, 3, 0},
    {"1,\"a\nbc\ndef\"\r2\r\n", "Expected line feed but instead found 2 in Import data", 3, 6, 0},
};

TEST_F(TransferTest, MalformedLinesNameTheirLineAndColumn) {
  for (const TBadImport& bad : kBadImports) {
    SCOPED_TRACE(bad.text);
    TDataCursor& table = Create("small", SmallTable());
    folder_.Write("bad.csv", bad.text);
    try {
      table.ImportFromText(folder_ / "bad.csv", {.fields = {"Id", "Name", "Qty"}});
      ADD_FAILURE() << "imported";
    } catch (const ETESSILEngineError& error) {
      // Every case raises TESSIL_IMPORTERROR and keeps exactly the rows before the bad one.
      EXPECT_EQ(error.ErrorCode(), TESSIL_IMPORTERROR);
      EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos) << error.what();
      EXPECT_EQ(error.ErrorLine(), bad.line);
      EXPECT_EQ(error.ErrorColumn(), bad.column);
    }
    EXPECT_EQ(table.GetTableRecordCount(), bad.imported);
    table.CloseCursor();
  }
}

TEST_F(TransferTest, LongImportKeepsEveryBatchBeforeABadLine) {
  TDataCursor& table = Create("counter", CounterTable());
  // More than 4096 lines come before the bad one, and all of them must stay.
  constexpr int32_t kLines = 4096 + 100;
  std::string text;
  for (int32_t n = 1; n <= kLines; ++n)
    text += std::to_string(n) + "\r\n";
  folder_.Write("long.csv", text + "bad\r\n");
  EXPECT_THROW(table.ImportFromText(folder_ / "long.csv", {.fields = {"Value"}}),
               ETESSILEngineError);
  EXPECT_EQ(table.GetTableRecordCount(), kLines);
  // No transaction is left open after the failure.
  EXPECT_FALSE(OpenFolder(*session_).InTransaction());
  // Neither the batches' transaction nor their table lock outlives them.
  std::unique_ptr<TDataCursor> other = TDataCursor::Create(OpenFolder(*other_session_));
  other->SetTableName("counter");
  other->OpenCursor();
  std::vector<uint8_t> record(other->RecordSize());
  other->InitRecord(record.data());
  SetIntegerField(other->Field(1), record.data(), -1);
  // Another session can insert and take the table lock, so nothing stays locked.
  EXPECT_NO_THROW(other->InsertRecord(record.data()));
  EXPECT_NO_THROW(other->LockTable());
}

TEST_F(TransferTest, ImportWithoutFieldsOrWithAKeyViolationStops) {
  TDataCursor& table = Create("small", SmallTable());
  folder_.Write("dup.csv", "1,a,1\r\n1,b,2\r\n");
  auto error_of = [&](const TTextTransferOptions& options) {
    try {
      table.ImportFromText(folder_ / "dup.csv", options);
    } catch (const ETESSILEngineError& error) {
      return error.ErrorCode();
    }
    return uint16_t(0);
  };
  // With neither a field list nor a names line the import stops before any row is stored.
  EXPECT_EQ(error_of({}), TESSIL_IMPORTERROR);
  EXPECT_EQ(table.GetTableRecordCount(), 0);
  // The second line repeats Id 1: the first row stays and the duplicate raises TESSIL_KEYVIOL.
  EXPECT_EQ(error_of({.fields = {"Id", "Name", "Qty"}}), TESSIL_KEYVIOL);
  EXPECT_EQ(table.GetTableRecordCount(), 1);
  folder_.Write("empty.csv", "\r\n1,a,1\r\n");
  try {
    // The names line is empty, so there are no fields to import into.
    table.ImportFromText(folder_ / "empty.csv", {.field_names = true});
    ADD_FAILURE() << "imported";
  } catch (const ETESSILEngineError& error) {
    EXPECT_NE(std::string(error.what()).find("No fields specified in Import data"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tessil
