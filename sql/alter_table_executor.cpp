/*
 * Runs ALTER TABLE by editing a copy of the table's definition and handing the result to the
 * cursor's AlterTable. Execute reads the definition and works out the next free field number. It
 * then passes each action to Apply and applies the table options last. Column actions locate
 * fields through Find and PlaceOf. Key actions replace indexes[0], the primary index slot.
 * next_field_number_ is shared by every ADD of the statement.
 */
#include "sql/alter_table_executor.h"

#include <algorithm>

#include "engine/core/names.h"
#include "sql/table_definition_builder.h"

namespace tessil {

void TAlterTableExecutor::Execute() {
  // With IF EXISTS, a missing table makes the statement do nothing.
  if (query_.table.if_exists && !target_.Exists()) return;
  // The cursor is opened only to read the definition and is closed again; the same object later
  // performs AlterTable.
  std::unique_ptr<TDataCursor> cursor = target_.Cursor(true, true);
  cursor->OpenCursor();
  definition_ = cursor->TableDefinition();
  cursor->CloseCursor();
  // One above the highest number in use, worked out before any action runs: for fields numbered 1,
  // 2 and 5, the first added column gets 6. A number freed by DROP in the same statement is not
  // reused.
  for (const TFieldDefinition& field : definition_.fields)
    next_field_number_ = std::max<uint16_t>(next_field_number_, uint16_t(field.field_number + 1));
  // Kept unless the statement gives one: the table's value when the change
  // is made, not when it was read.
  definition_.attributes.last_autoinc_value = -1;
  // Later actions see the effect of earlier ones, so ADD x followed by REDEFINE x works in one
  // statement.
  for (const TAlterAction& action : query_.actions)
    Apply(action);
  TTextIndexSettings text;
  TTableDefinitionBuilder(query_).ApplyOptions(query_.table_options, definition_, text);
  cursor->AlterTable(std::move(definition_), text, query_.table_options.no_backup);
  target_.RequireNotStopped();
}

void TAlterTableExecutor::Apply(const TAlterAction& action) {
  switch (action.kind) {
    case TAlterKind::AddColumn:
      return AddColumn(action);
    case TAlterKind::RedefineColumn:
      return RedefineColumn(action);
    case TAlterKind::DropColumn: {
      const std::optional<size_t> place = Find(action.field.name);
      if (!place && action.if_exists) return;
      if (!place) RaiseUnknownColumn(query_, action.field.name, action.field.pos);
      // Only the field is removed; the index list is left as it is.
      definition_.fields.erase(definition_.fields.begin() + ptrdiff_t(*place));
      return;
    }
    case TAlterKind::AddPrimaryKey:
      return AddPrimaryKey(action);
    case TAlterKind::RedefinePrimaryKey:
      // Unlike ADD, this replaces whatever primary index the table has, without checking for one.
      definition_.indexes[0] =
          TTableDefinitionBuilder(query_).Index(action.key, definition_.fields);
      return;
    case TAlterKind::DropPrimaryKey:
      // Without a primary key of its own, the table falls back to the record-ID index.
      definition_.indexes[0] = RecordIDIndex();
      return;
  }
}

void TAlterTableExecutor::AddColumn(const TAlterAction& action) {
  const TCreateField& column = action.field;
  if (Find(column.name)) {
    // With IF NOT EXISTS, the whole action is skipped, including any PRIMARY KEY or UNIQUE written
    // after the column.
    if (action.if_not_exists) return;
    RaiseClauseError(query_, "Duplicate " + column.name + " column not allowed", column.pos);
  }
  const size_t place = PlaceOf(column);
  definition_.fields.insert(definition_.fields.begin() + ptrdiff_t(place),
                            TTableDefinitionBuilder::Field(column, next_field_number_++));
  // The key is made after the insertion, so that Index can find the new column among the fields.
  AddColumnKey(column);
}

// PRIMARY KEY or UNIQUE written after an added or redefined column: a
// primary key on it alone, or a unique index named after it.
void TAlterTableExecutor::AddColumnKey(const TCreateField& column) {
  if (column.key == TColumnKey::None) return;
  TCreateIndex key;
  key.name = column.name;
  key.unique = true;
  key.primary = column.key == TColumnKey::PrimaryKey;
  // The index names its field by the new name when the column is renamed, because the field now
  // carries that name; the index's own name stays the old one.
  key.fields.push_back(
      {.column = column.new_name.empty() ? column.name : column.new_name, .pos = column.pos});
  if (!key.primary) {
    definition_.indexes.push_back(TTableDefinitionBuilder(query_).Index(key, definition_.fields));
    return;
  }
  TAlterAction action;
  action.key = std::move(key);
  // Going through AddPrimaryKey refuses the key when the table already has one of its own.
  AddPrimaryKey(action);
}

void TAlterTableExecutor::RedefineColumn(const TAlterAction& action) {
  const TCreateField& column = action.field;
  const std::optional<size_t> place = Find(column.name);
  if (!place && action.if_exists) return;
  if (!place) RaiseUnknownColumn(query_, column.name, column.pos);
  TFieldDefinition field = definition_.fields[*place];
  TTableDefinitionBuilder::Redefine(column, field);
  definition_.fields.erase(definition_.fields.begin() + ptrdiff_t(*place));
  // The place is worked out after the erase, so AT counts among the other fields. For A, B, C and
  // REDEFINE A AT 3, erasing gives B, C and min(2, 2) = 2, so the order becomes B, C, A. Without
  // AT, the field returns to its old place.
  const size_t new_place = column.position ? PlaceOf(column) : *place;
  definition_.fields.insert(definition_.fields.begin() + ptrdiff_t(new_place), std::move(field));
  AddColumnKey(column);
}

void TAlterTableExecutor::AddPrimaryKey(const TAlterAction& action) {
  if (HasOwnPrimaryKey()) {
    RaiseClauseError(query_, "Cannot REDEFINE an existing primary index using the ADD keyword",
                     action.key.fields.front().pos);
  }
  definition_.indexes[0] = TTableDefinitionBuilder(query_).Index(action.key, definition_.fields);
}

bool TAlterTableExecutor::HasOwnPrimaryKey() const {
  const TIndexDefinition& primary = definition_.indexes[0];
  // An empty primary index, or one made of the record ID alone, is not a key of the table's own.
  return !primary.fields.empty() &&
         !(primary.fields.size() == 1 && primary.fields[0] == kRecordIDFieldNumber);
}

std::optional<size_t> TAlterTableExecutor::Find(const std::string& name) const {
  for (size_t i = 0; i < definition_.fields.size(); ++i) {
    // Both names are compared after trimming blanks.
    if (SameName(TrimBlanks(definition_.fields[i].name), TrimBlanks(name))) return i;
  }
  return std::nullopt;
}

size_t TAlterTableExecutor::PlaceOf(const TCreateField& column) const {
  if (!column.position) return definition_.fields.size();
  if (*column.position < 1) {
    RaiseClauseError(query_, "AT column position must be greater than or equal to 1", column.pos);
  }
  // For AT 10 on 3 fields, min(9, 3) = 3 puts the field at the end.
  return std::min<size_t>(*column.position - 1, definition_.fields.size());
}

}  // namespace tessil
