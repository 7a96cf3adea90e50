/*
 * Turns an input's first byte into text transfer options and a mode, and keeps the in-memory
 * database and its two tables open for the fuzzer. The constructor creates both tables, closes the
 * handles that created them, and reopens each behind its own exclusive cursor. The destructor
 * drops the cursors before the session that owns their database, then removes the temporary
 * folder.
 */
#include "fuzz/import_fuzz_tables.h"

#include <system_error>
#include <vector>

#include "engine/tables/data_directory.h"
#include "fuzz/fuzz_files.h"
#include "tests/engine/cursors/import_export/every_type_rows.h"

namespace tessil {
namespace {

constexpr char kDelimiters[] = {',', ';', '\t', '|'};

std::vector<std::string> EveryFieldName() {
  std::vector<std::string> names;
  for (const TFieldDefinition& field : EveryTypeTable().fields)
    names.push_back(field.name);
  return names;
}

}  // namespace

TImportFuzzChoice ImportFuzzChoice(uint8_t first_byte) {
  TImportFuzzChoice choice;
  TTextTransferOptions& options = choice.options;
  // For 0x35: the delimiter is ';'; the column choice is 1, six listed fields with no names line;
  // bit 4 gives the decimal comma, since the delimiter is not a comma; bit 5 gives day-first
  // formats; and the mode is text.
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
    database_->CloseTableObject(database_->CreateTableObject(name, EveryTypeTable(), true));
  source_ = OpenTable("source");
  copy_ = OpenTable("copy");
}

TImportFuzzTables::~TImportFuzzTables() {
  // The cursors go first because they use the database that session_ owns.
  source_.reset();
  copy_.reset();
  session_.reset();
  // Errors from removing the folder are dropped, so the destructor cannot throw.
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
    FillEveryTypeRow(*source_, n, record.data());
    source_->InsertRecord(record.data());
  }
}

}  // namespace tessil
