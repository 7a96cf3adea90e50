// TTableDefinitionBuilder: turns the parsed clauses of CREATE TABLE, ALTER
// TABLE and CREATE INDEX (columns with their attributes, keys, table
// options) into the field, index and table definitions the table layer
// creates and restructures tables from. The table layer then checks the
// result as a whole (names, sizes, limits, constants).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cursors/table_operation_support.h"
#include "engine/storage/table_definition.h"
#include "sql/data_query.h"

namespace tessil {

class TTableDefinitionBuilder {
 public:
  // `query` is the statement whose clauses are built; its errors name the
  // clauses' positions.
  explicit TTableDefinitionBuilder(const TDataQuery& query) : query_(query) {}

  // CREATE TABLE: the columns numbered from 1, the primary key (of a column
  // or of the key clause), a unique index per UNIQUE column, named after
  // it, and the table options, with the full-text settings into `text`.
  // Raises TESSIL_SQLPARSE for a key column that is not defined, and for a
  // second primary key.
  TTableDefinition CreateDefinition(TTextIndexSettings& text) const;

  // The field of `column` with field number `number`.
  static TFieldDefinition Field(const TCreateField& column, uint16_t number);
  // Replaces the attributes `column` gives of `field` (REDEFINE): type,
  // name, description, required flag, character case, limits, compression.
  static void Redefine(const TCreateField& column, TFieldDefinition& field);
  // The index `index` over `fields`, its columns found by name (letter case
  // aside; RecordID and RecordHash too). Raises TESSIL_SQLPARSE for a
  // column that is not there.
  TIndexDefinition Index(const TCreateIndex& index,
                         const std::vector<TFieldDefinition>& fields) const;
  // What `options` gives replaces the attributes and the full-text
  // definition of `definition`; the full-text parameters go to `text`.
  // Raises TESSIL_SQLEXEC for a user version or last AutoInc value beyond
  // what a table stores.
  void ApplyOptions(const TTableOptions& options, TTableDefinition& definition,
                    TTextIndexSettings& text) const;

 private:
  uint16_t FieldNumberOf(const std::string& name, const TSourcePos& pos,
                         const std::vector<TFieldDefinition>& fields) const;
  void AddColumnKeys(TTableDefinition& definition) const;

  const TDataQuery& query_;
};

}  // namespace tessil
