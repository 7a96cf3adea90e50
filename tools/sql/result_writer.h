// The writers of result rows, one per output mode. A writer is told the
// column names, then each row in order (a NULL cell is none), then the end;
// it writes to the stream it was made with.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/sql/shell_options.h"

namespace tessil {

class TQueryResult;

using TRowCells = std::vector<std::optional<std::string>>;

class TResultWriter {
 public:
  virtual ~TResultWriter() = default;
  virtual void Begin(const std::vector<std::string>& columns) = 0;
  virtual void Row(const TRowCells& cells) = 0;
  virtual void End() = 0;
};

// CSV after RFC 4180: a header line, then a line per row; a NULL is an
// empty field, an empty text "".
std::unique_ptr<TResultWriter> MakeCsvWriter(FILE* out);
// Aligned columns in a frame, with a header; NULL as "NULL".
std::unique_ptr<TResultWriter> MakeTableWriter(FILE* out);
// One "name = value" line per column, a blank line between rows.
std::unique_ptr<TResultWriter> MakeLineWriter(FILE* out);
std::unique_ptr<TResultWriter> MakeResultWriter(TOutputMode mode, FILE* out);

// Reads every row of `result` from its first and hands it to `writer`.
// Returns the number of rows. Raises what reading the rows raises.
uint32_t WriteResult(TQueryResult& result, TResultWriter& writer);

}  // namespace tessil
