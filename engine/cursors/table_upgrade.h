// TTableUpgrade: UpgradeTable of a local cursor. A table written in an
// older format version (table_upgrade_layout.h) is read in its older layout
// and written anew in the current one: a new table beside it gets the
// converted field and index definitions and attributes, every live record
// converted, and the older BLOB blocks under a current header. Only then do
// the new files take the old ones' place, and a repair follows that builds
// every index and gives each BLOB chain its record's change number.
//
// Encrypted older tables keep their password in a scrambled form this
// engine does not read: they are refused with 12035 (TESSIL_OLDVERSION).
// A failure before the new table is complete leaves the older files as
// they were (and, at worst, the new table's files beside them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursors/table_verify_log.h"
#include "engine/storage/table_definition.h"

namespace tessil {

class TLocalCursor;
class TOlderTableReader;

class TTableUpgrade {
 public:
  // `cursor` is closed, exclusive and writable.
  explicit TTableUpgrade(TLocalCursor& cursor);

  // Raises 8961 (TESSIL_HEADERCORRUPT) for older files that do not hold
  // what their header says, 12035 for an encrypted older table, 11010 for
  // a missing data file, and what creating and renaming tables raise.
  void Run();

 private:
  // Reads the older files and writes the new table beside them; false,
  // nothing written, for a table at the current or a newer version.
  bool WriteNewTable();
  // False, after its log line, for a table at the current or a newer version.
  bool NeedsUpgrade(uint8_t version);
  TTableDefinition NewDefinition(TOlderTableReader& reader);
  // The older index file's definitions; only the primary one when there is
  // no such file.
  void ReadIndexes(TTableDefinition& definition);
  // Creates the new table, without the older indexes when they do not fit
  // the fields.
  void CreateNewTable(TTableDefinition definition);
  void CopyRecords(TOlderTableReader& reader);
  void CopyBlobBlocks(uint32_t block_size);
  void ReplaceOlderFiles();
  // name + " upgraded to latest table version 4.00".
  std::string Upgraded(const std::string& what) const;

  TLocalCursor& cursor_;
  TVerifyLog log_;
  std::string name_;
  std::string temporary_;
};

}  // namespace tessil
