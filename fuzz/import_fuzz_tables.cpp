#include "fuzz/import_fuzz_tables.h"

#include <system_error>
#include <vector>

#include "consts/data_types.h"
#include "engine/core/date_time.h"
#include "engine/storage/record_values.h"
#include "engine/tables/data_directory.h"
#include "fuzz/fuzz_files.h"
#include "tests/engine/index/test_definitions.h"

namespace tessil {
namespace {

constexpr char kDelimiters[] = {',', ';', '\t', '|'};

TTableDefinition EveryTypeDefinition() {
  TTableDefinition definition;
  definition.fields = {MakeField(1, "Id", kTypeInteger),
                       MakeField(2, "Name", kTypeString, 20),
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
                       MakeField(15, "Cash", kTypeFloat, 0, kSubTypeCurrency),
                       MakeField(16, "Code", kTypeString, 5, kSubTypeFixedChar),
                       MakeField(17, "Wide", kTypeString, 6, kSubTypeWideChar)};
  definition.fields[6].declared_scale = 2;
  definition.indexes = {MakeIndex("", {1}, true)};
  return definition;
}

std::vector<std::string> EveryFieldName() {
  std::vector<std::string> names;
  for (const TFieldDefinition& field : EveryTypeDefinition().fields)
    names.push_back(field.name);
  return names;
}

const char* const kTexts[] = {"plain",      "He said \"hi\"", "it's", "a,b;c|d\te", "x\r\ny\nz",
                              "Grüße 東京", " lead",          "\"\"", "'q'",        ""};

void FillRow(const std::vector<TFieldDefinition>& f, int32_t n, uint8_t* record) {
  SetIntegerField(f[0], record, n);
  const std::string text = kTexts[size_t(n) % std::size(kTexts)];
  if (!text.empty()) SetStringField(f[1], record, text, 0);
  SetIntegerField(f[2], record, DayNumber({1950 + n % 100, 1 + n % 12, 1 + n % 28}));
  SetIntegerField(f[3], record, n % 2);
  if (n % 5 != 0) SetIntegerField(f[4], record, -300 * n);
  SetFloatField(f[5], record, n * 1.125 - 40);
  SetBcdField(f[6], record, std::to_string(n * 7) + "." + std::to_string(10 + n % 90));
  const uint8_t raw[4] = {uint8_t(n), 0, uint8_t(255 - n), 0x2C};
  SetFieldBytes(f[7], record, raw);
  SetIntegerField(f[8], record, (n * 3'723'457) % kMillisecondsPerDay);
  SetFloatField(f[9], record, double(DayNumber({2000, 2, 29}) + n) * kMillisecondsPerDay + n);
  SetIntegerField(f[10], record, 65535 - n);
  const uint8_t var[6] = {uint8_t(n % 4), uint8_t(n), '"', ',', 0, 9};
  SetFieldBytes(f[11], record, var);
  SetIntegerField(f[12], record, (int64_t(n) << 40) - 5);
  SetFloatField(f[14], record, n * 0.25);
  SetStringField(f[15], record, n % 2 ? "ab " : "xyz", 0);
  SetStringField(f[16], record, text.substr(0, 6), 0);
}

}  // namespace

TImportFuzzChoice ImportFuzzChoice(uint8_t first_byte) {
  TImportFuzzChoice choice;
  TTextTransferOptions& options = choice.options;
  options.delimiter = kDelimiters[first_byte & 0x03];
  const int columns = (first_byte >> 2) & 0x03;
  options.field_names = columns >= 2;
  if (columns == 1) {
    options.fields = {"Name", "Id", "Stamp", "Price", "Born", "Raw"};
  } else if (columns != 3) {
    options.fields = EveryFieldName();
  }
  if ((first_byte & 0x10) != 0 && options.delimiter != ',') options.decimal_separator = ',';
  if ((first_byte & 0x20) != 0) {
    options.date_format = "d/m/yy";
    options.time_format = "h:nn:ss.zzz ampm";
  }
  const int mode = first_byte >> 6;
  choice.mode = mode < 2    ? TImportFuzzMode::kText
                : mode == 2 ? TImportFuzzMode::kStream
                            : TImportFuzzMode::kStreamWithIdentity;
  return choice;
}

TImportFuzzTables::TImportFuzzTables()
    : folder_(MakeFuzzFolder("tessil-import-fuzz")), session_(std::make_unique<TDataSession>()) {
  database_ = &session_->OpenDatabase("Memory", {});
  for (const char* name : {"source", "copy"})
    database_->CloseTableObject(database_->CreateTableObject(name, EveryTypeDefinition(), true));
  source_ = OpenTable("source");
  copy_ = OpenTable("copy");
}

TImportFuzzTables::~TImportFuzzTables() {
  source_.reset();
  copy_.reset();
  session_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::unique_ptr<TDataCursor> TImportFuzzTables::OpenTable(const std::string& name) {
  std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(*database_);
  cursor->SetTableName(name);
  cursor->SetOptions({.exclusive = true});
  cursor->OpenCursor();
  return cursor;
}

TTextTransferOptions TImportFuzzTables::ExportOptions(TTextTransferOptions options) const {
  if (options.fields.empty()) options.fields = EveryFieldName();
  return options;
}

void TImportFuzzTables::Empty() {
  source_->EmptyTableData();
  copy_->EmptyTableData();
}

void TImportFuzzTables::FillSource(int32_t count) {
  std::vector<uint8_t> record(source_->RecordSize());
  for (int32_t n = 1; n <= count; ++n) {
    source_->InitRecord(record.data());
    FillRow(source_->Fields(), n, record.data());
    source_->InsertRecord(record.data());
  }
}

}  // namespace tessil
