// TTableExport: writes the records of an open cursor, in its current order
// (range and filters apply), to a delimited text file (see
// TDataCursor::ExportToText).
//
// Each record is one line of the listed fields' values, joined by the
// delimiter and ended by carriage return and line feed; a names line comes
// first when asked. NULL values and BLOB fields are written empty. String
// values are enclosed in the quote character, any other value only when it
// holds the delimiter, a quote or a line break; a quote inside is doubled.
// Lines are gathered in a block of 65,529 bytes that is written whenever
// the next line would not fit, and at the end.
//
// Errors: 11310 (TESSIL_EXPORTERROR) for no fields ("No fields specified
// for export data") and for a value without a text form ("Error exporting
// data value", naming the field); 9985 for a field the table lacks. The
// part of the file written before an error stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursors/data_cursor.h"
#include "engine/cursors/table_export_values.h"
#include "engine/files/engine_file.h"

namespace tessil {

class TTableExport {
 public:
  // `cursor` is open; `progress_step` is the session's.
  TTableExport(TDataCursor& cursor, const TTextTransferOptions& options, int progress_step);

  // Returns the records written.
  int64_t Run(const std::string& file_name);

 private:
  void AppendLine(const uint8_t* record);
  void AppendValue(const TFieldDefinition& field, const std::string& text);
  void AppendNames();
  // Writes the gathered lines when `next` more bytes would not fit.
  void WriteIfFull(size_t next);

  TDataCursor& cursor_;
  const TTextTransferOptions& options_;
  int progress_step_;
  TTextValueFormat format_;
  std::vector<const TFieldDefinition*> fields_;
  TEngineFile file_;
  std::string block_;
  std::string line_;
};

}  // namespace tessil
