// The two sides of the transfer benchmark on the demo's table "Topic": ours
// exporting it through a cursor to a CSV file and importing that file into
// an empty table, and SQLite's doing the same through its API (a SELECT
// whose rows are written as CSV, and that CSV parsed and inserted by a
// prepared statement in one transaction). Both write Strings in double
// quotes with doubled quotes inside, numbers bare, lines ended by CR LF.
#pragma once

#include <cstdint>
#include <string>

namespace tessil {

// Where each side keeps its tables and files for `rows` rows.
std::string TransferFolder(uint32_t rows);

// Builds both sides' source tables (once per row count).
void PrepareTransferTables(uint32_t rows);
// Each returns the rows it wrote or inserted.
int64_t TessilExport(uint32_t rows);
int64_t TessilImport(uint32_t rows);
int64_t SqliteExport(uint32_t rows);
int64_t SqliteImport(uint32_t rows);
void RemoveTransferFiles(uint32_t rows);

}  // namespace tessil
