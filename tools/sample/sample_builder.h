// TSampleBuilder: creates the demo's database in a folder: the encrypted
// table "Topic" with its 13 columns, the primary index on the AutoInc ID,
// secondary indexes on Title and InsertDate and a full-text index on Title
// and Keywords, filled with the rows of TSampleRows; and the demo's SQL file
// beside it.
//
// Steps: create the table (its files opened exclusively) -> insert every
// record, adding its primary key in ID order to a bottom-up build of the
// primary tree and its words to the full-text index -> fill the secondary
// indexes from the records (sorted, as an index build does) -> one write of
// everything -> the SQL file. Each step works in the table's caches; a
// failure deletes the half-made table, so the folder never keeps one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/table_definition.h"

namespace tessil {

class TDataTable;

struct TSampleOptions {
  std::string folder{};  // must exist
  uint32_t rows = 0;
  uint32_t seed = 1;
  std::string password{};
  // Told the percentage done, now and then.
  std::function<void(int percent)> progress{};
};

class TSampleBuilder {
 public:
  explicit TSampleBuilder(TSampleOptions options);

  // Gives the engine, which must be inactive, caches large enough that a
  // build seldom writes a page out before its end.
  static void SetBuildCaches();

  // The definition of the sample table enciphered with `password`.
  static TTableDefinition Definition(const std::string& password);

  // Builds the table and the SQL file. Requires a started engine. Raises
  // 13060 (TESSIL_TABLEEXISTS) when the folder holds "Topic" already (the
  // folder is left as it was), and what creating and writing raise.
  void Build();

 private:
  void InsertRecords(TDataTable& table);
  void FillSecondaryIndexes(TDataTable& table);
  void WriteSqlFile() const;
  void Report(uint32_t done, uint32_t total, int from, int to) const;

  TSampleOptions options_;
};

}  // namespace tessil
