// TTableCopier: copies the table under an open cursor, in the cursor's
// order, into a new table of the same structure — in the same folder,
// another folder or the in-memory database — keeping every value, the
// RecordIDs and hashes, the attributes and the password. And the two
// record steps that restructuring shares with copying: reading a stored
// BLOB value whole, and inserting a record with its BLOB values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursors/record_editor.h"
#include "engine/cursors/table_operation_support.h"
#include "engine/tables/data_table.h"

namespace tessil {

class TDataDirectory;
class TLocalCursor;

// The value of BLOB field `field` of `record`, a record of `table`; empty
// for NULL. Raises 8963 (TESSIL_MEMOCORRUPT) naming `display_name` for a
// chain another value owns, and what reading the chain raises.
std::vector<uint8_t> StoredBlobValue(TDataTable& table, const TFieldDefinition& field,
                                     const uint8_t* record, std::string_view display_name);

// The BLOB values of a record about to be inserted, each under a handle of
// its own that the record's slot carries.
class TPendingBlobs {
 public:
  // Gives BLOB field `field` of `record` the value `value` (NULL when empty).
  void Attach(const TFieldDefinition& field, uint8_t* record, std::vector<uint8_t> value);
  const TBlobValues& Values() const { return by_handle_; }
  void Clear();

 private:
  std::vector<std::vector<uint8_t>> values_;
  TBlobValues by_handle_;
};

class TTableCopier {
 public:
  // `table` is the cursor's open table.
  TTableCopier(TLocalCursor& cursor, TDataTable& table) : cursor_(cursor), source_(table) {}

  // Replaces `target_table` of `target_database` (see TDataCursor::CopyTableTo)
  // by a copy; a failure leaves no copy behind.
  void CopyTo(const std::string& target_database, const std::string& target_table,
              bool copy_indexes);

 private:
  TTableDefinition TargetDefinition(bool copy_indexes) const;
  // The folder a copy goes to, with one use taken for the copy.
  TDataDirectory& AcquireTarget(const std::string& target_database);
  void CreateTarget(TDataDirectory& folder, const std::string& name, bool copy_indexes);
  void CopyRecords(TDataTable& target);

  TLocalCursor& cursor_;
  TDataTable& source_;
};

}  // namespace tessil
