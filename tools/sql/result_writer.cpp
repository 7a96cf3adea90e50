/*
 * Picks the writer for an output mode and streams a query result through it: the column names,
 * then one row of cell texts per record read from the result's cursor, then End.
 */
#include "tools/sql/result_writer.h"

#include "engine/cursors/data_cursor.h"
#include "sql/query_result.h"
#include "tools/sql/value_text.h"

namespace tessil {

std::unique_ptr<TResultWriter> MakeResultWriter(TOutputMode mode, FILE* out) {
  switch (mode) {
    case TOutputMode::kCsv:
      return MakeCsvWriter(out);
    case TOutputMode::kLine:
      return MakeLineWriter(out);
    case TOutputMode::kTable:
      break;
  }
  // kTable, and any value outside the enum, ends up with the table writer.
  return MakeTableWriter(out);
}

uint32_t WriteResult(TQueryResult& result, TResultWriter& writer) {
  std::vector<std::string> names;
  for (const TResultColumn& column : result.Columns())
    names.push_back(column.name);
  writer.Begin(names);
  TDataCursor& cursor = result.Cursor();
  // One buffer of the cursor's record size is reused for every row.
  std::vector<uint8_t> record(cursor.RecordSize());
  uint32_t rows = 0;
  // The cursor is rewound first, so the rows are written from the first one; reading stops at the
  // first nonzero return of GetNextRecord.
  cursor.MoveToBeginning();
  while (cursor.GetNextRecord(record.data()) == 0) {
    TRowCells cells;
    for (const TResultColumn& column : result.Columns()) {
      cells.push_back(ValueText(cursor, column.field, record.data()));
    }
    writer.Row(cells);
    ++rows;
  }
  writer.End();
  return rows;
}

}  // namespace tessil
