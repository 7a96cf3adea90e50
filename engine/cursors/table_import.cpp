/*
 * Loads a delimited text file into the cursor's table: TImportTokenizer splits the file into
 * tokens, targets_ maps each column to a table field, and each line goes through ReadLine and
 * StoreValue into record_, which the cursor then inserts. Run sets targets_ before reading any
 * data line, and every later step indexes targets_ by column. Inserts are grouped by a
 * TImportBatch, and any exception abandons that batch before it is rethrown. Progress compares the
 * bytes the tokenizer has read against the file size.
 */
#include "engine/cursors/table_import.h"

#include <strings.h>

#include "engine/core/utf8.h"
#include "engine/cursors/table_import_batch.h"
#include "engine/storage/record_values.h"

namespace tessil {
namespace {

// The most characters of a value that are converted.
constexpr size_t kMaxValueLength = 512;

}  // namespace

// record_ is one record buffer of the cursor's record size, and every line of the file reuses it.
TTableImport::TTableImport(TDataCursor& cursor, const TTextTransferOptions& options,
                           int progress_step)
    : cursor_(cursor),
      options_(options),
      progress_step_(progress_step),
      format_(options, cursor.LocaleID()),
      record_(cursor.RecordSize()) {}

void TTableImport::Raise(const std::string& message, const TImportToken& at) const {
  RaiseImportError(cursor_.DisplayName(), message, at.line, at.column);
}

int64_t TTableImport::Run(const std::string& file_name) {
  TEngineFile file;
  file.SetFileName(file_name);
  file.Options().read_only = true;
  file.Open();
  const auto size = static_cast<uint64_t>(file.Size());
  TImportTokenizer tokens(file, options_.delimiter, cursor_.DisplayName());
  // A names line is read even when the options name the fields: it holds
  // no data.
  if (options_.field_names) targets_ = TargetsFromNames(tokens);
  // A non-empty field list replaces the targets taken from the names line. The names line has
  // still been consumed, so data reading starts on the line after it.
  if (!options_.fields.empty()) targets_ = TargetsFromOptions();
  // This happens when neither source names a field, for example when field_names is unset and the
  // list is empty, or when the names line is empty.
  if (targets_.empty()) Raise("No fields specified in Import data", {});
  TRecordProgress progress(options_.progress ? cursor_.Callbacks().progress : nullptr,
                           progress_step_, size);
  int64_t imported = 0;
  TImportBatch batch(cursor_);
  try {
    for (bool more = true; more;) {
      cursor_.InitRecord(record_.data());
      // This is reset for each line, so a line holding only a line end inserts nothing.
      bool has_values = false;
      more = ReadLine(tokens, has_values);
      if (has_values) {
        cursor_.InsertRecord(record_.data());
        ++imported;
        batch.Inserted();
      }
      // BytesRead grows a whole block at a time, so progress advances in steps, not line by line.
      progress.Advance(tokens.BytesRead());
    }
    // If Finish throws, the catch still runs, but Abandon then finds the batch no longer batching
    // and does nothing.
    batch.Finish();
  } catch (...) {
    batch.Abandon();
    throw;
  }
  progress.Finish();
  return imported;
}

uint32_t TTableImport::PositionOf(std::string_view name) const {
  const std::vector<TFieldDefinition>& fields = cursor_.Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    // Checking the size first lets strncasecmp compare the whole name, which a string_view may not
    // end with a NUL. For example, "ID" matches "Id" but not "IDX".
    if (fields[i].name.size() == name.size() &&
        strncasecmp(fields[i].name.c_str(), name.data(), name.size()) == 0) {
      return static_cast<uint32_t>(i + 1);
    }
  }
  return 0;
}

std::vector<uint32_t> TTableImport::TargetsFromOptions() const {
  std::vector<uint32_t> targets;
  for (const std::string& name : options_.fields) {
    targets.push_back(PositionOf(name));
    if (targets.back() == 0) cursor_.FieldByName(name);  // raises 9985 naming it
  }
  return targets;
}

std::vector<uint32_t> TTableImport::TargetsFromNames(TImportTokenizer& tokens) const {
  std::vector<uint32_t> targets;
  for (TImportToken token = tokens.Next();
       token.kind != TImportToken::TKind::kLineEnd && token.kind != TImportToken::TKind::kEnd;
       token = tokens.Next()) {
    // Every column has its place, those without a name too (each delimiter
    // opens the next one), so that the columns after them keep theirs.
    if (targets.empty()) targets.push_back(0);
    // Trace for a names line ",B": the first delimiter pushes 0 for the empty column and another 0
    // for the next, and B then fills that last entry, giving [0, position of B].
    if (token.kind == TImportToken::TKind::kDelimiter) targets.push_back(0);
    if (token.kind == TImportToken::TKind::kValue) targets.back() = PositionOf(token.text);
  }
  return targets;
}

bool TTableImport::ReadLine(TImportTokenizer& tokens, bool& has_values) {
  size_t column = 0;
  for (;;) {
    const TImportToken token = tokens.Next();
    switch (token.kind) {
      // has_values may already be true here, so Run still inserts a last line that has no line
      // end.
      case TImportToken::TKind::kEnd:
        return false;
      case TImportToken::TKind::kLineEnd:
        return true;
      case TImportToken::TKind::kDelimiter:
        ++column;
        // A line made only of delimiters counts as holding values, so it inserts a record of
        // defaults. Extra delimiters past the last target raise nothing; only a value there does,
        // so with two targets "a,b," passes and "a,b,c" raises at c.
        has_values = true;
        break;
      case TImportToken::TKind::kValue:
        if (column >= targets_.size()) Raise("Invalid number of fields in Import data", token);
        StoreValue(column, token);
        has_values = true;
        break;
    }
  }
}

void TTableImport::StoreValue(size_t column, const TImportToken& token) {
  // A dropped column or an empty value, including a quoted "", leaves the field as InitRecord set
  // it.
  if (targets_[column] == 0 || token.text.empty()) return;
  const TFieldDefinition& field = cursor_.Field(targets_[column]);
  if (field.IsBlob()) {
    SetFieldNull(field, record_.data());
    return;
  }
  // The error message quotes this shortened text, not the whole value.
  const std::string_view text = Utf8Prefix(token.text, kMaxValueLength);
  if (!format_.Parse(field, text, record_.data())) {
    Raise("Invalid expression " + std::string(text) + " found in Import data", token);
  }
}

}  // namespace tessil
