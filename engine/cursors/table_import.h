// TTableImport: loads the records of a delimited text file into the table
// of an open cursor (see TDataCursor::ImportFromText).
//
// Steps: the target fields come from the options' field list, or, when it
// is empty, from the names on the first line (a name the table lacks, or
// none, drops its column); then each line's n-th value goes to the n-th target field,
// converted by TTextValueFormat, into a record initialised with the
// table's defaults, and every line that held anything is inserted as the
// line ends (also a last line without a line end). An empty value leaves
// its field as initialised; BLOB fields stay NULL.
//
// Errors: the text's own (see TImportTokenizer) and a missing field list
// ("No fields specified in Import data"), a value past the last target
// field ("Invalid number of fields in Import data") and a value that does
// not convert ("Invalid expression ... found in Import data") raise 11309
// (TESSIL_IMPORTERROR) with the line and column; the lines before the bad
// one stay inserted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursors/data_cursor.h"
#include "engine/cursors/table_export_values.h"
#include "engine/cursors/table_import_tokens.h"

namespace tessil {

class TTableImport {
 public:
  // `cursor` is open and writable; `progress_step` is the session's.
  TTableImport(TDataCursor& cursor, const TTextTransferOptions& options, int progress_step);

  // Returns the records inserted.
  int64_t Run(const std::string& file_name);

 private:
  // The 1-based position of field `name` (letter case aside); 0 for none.
  uint32_t PositionOf(std::string_view name) const;
  // The fields the options name; 9985 for one the table lacks.
  std::vector<uint32_t> TargetsFromOptions() const;
  // The field of each column of the names line: 0 for a column without a
  // name or with one the table lacks; empty for an empty line.
  std::vector<uint32_t> TargetsFromNames(TImportTokenizer& tokens) const;
  // Reads one line into the record; false at the end of the data with
  // nothing read.
  bool ReadLine(TImportTokenizer& tokens, bool& has_values);
  void StoreValue(size_t column, const TImportToken& token);
  [[noreturn]] void Raise(const std::string& message, const TImportToken& at) const;

  TDataCursor& cursor_;
  const TTextTransferOptions& options_;
  int progress_step_;
  TTextValueFormat format_;
  // Field positions (1-based) by column; 0 drops the column.
  std::vector<uint32_t> targets_;
  std::vector<uint8_t> record_;
};

}  // namespace tessil
