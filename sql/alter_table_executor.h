// TAlterTableExecutor: runs ALTER TABLE. It starts from the table's whole
// definition as it stands, applies the column and primary-key actions in
// the order written and then the table options, and hands the complete new
// definition to the table layer's restructuring, which decides how much
// work the change needs. Stored values follow their fields by field
// number: an added field gets the next free number, a redefined one keeps
// its own. PRIMARY KEY or UNIQUE after an added or redefined column gives it
// a primary key or a unique index, as in CREATE TABLE.
#pragma once

#include <vector>

#include "sql/data_query.h"
#include "sql/table_target.h"

namespace tessil {

class TAlterTableExecutor {
 public:
  TAlterTableExecutor(const TDataQuery& query, TDataDirectory& directory,
                      const TExecuteOptions& options)
      : query_(query), target_(directory, query.table.table_name, options) {}

  // Raises TESSIL_SQLPARSE for an action that does not fit the table
  // ("Duplicate X column not allowed", an unknown column, an AT position
  // below 1, ADD of a primary key over an existing one), and what the
  // restructuring raises.
  void Execute();

 private:
  void Apply(const TAlterAction& action);
  void AddColumn(const TAlterAction& action);
  void RedefineColumn(const TAlterAction& action);
  void AddPrimaryKey(const TAlterAction& action);
  void AddColumnKey(const TCreateField& column);
  // The place of field `name` in the new list; none when it is not there.
  std::optional<size_t> Find(const std::string& name) const;
  // Where AT n puts a field: n - 1 when n lies within the list, else the end.
  size_t PlaceOf(const TCreateField& column) const;
  bool HasOwnPrimaryKey() const;

  const TDataQuery& query_;
  TTableTarget target_;
  TTableDefinition definition_;
  uint16_t next_field_number_ = 1;
};

}  // namespace tessil
