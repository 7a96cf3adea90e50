// TLocalCursor: creating, dropping, renaming, copying and restructuring the
// cursor's table. The copying and the restructuring themselves are done by
// TTableCopier and TTableRestructure.
#include "consts/error_codes.h"
#include "engine/cursors/field_constants.h"
#include "engine/cursors/local_cursor.h"
#include "engine/cursors/table_copier.h"
#include "engine/cursors/table_restructure.h"
#include "engine/tables/data_directory.h"

namespace tessil {

void TLocalCursor::CommitBeforeTableOperation() {
  if (!Options().result_table) Directory().CommitActiveTransaction();
}

void TLocalCursor::RequireExclusiveWritable(bool open) const {
  if (!Options().exclusive || (open && !IsOpen())) RaiseError(TESSIL_NEEDEXCLACCESS);
  if (Options().read_only) RaiseError(TESSIL_OSEACCES);
}

void TLocalCursor::ReadTableHeader() {
  TDataDirectory& folder = Directory();
  TDataTable& table =
      folder.OpenTableByName(TableName(), {.temporary = Options().temporary}, DisplayName());
  folder.CloseTableObject(table);
}

void TLocalCursor::CreateTable(TTableDefinition definition, const TTextIndexSettings& text,
                               bool overwrite) {
  CommitBeforeTableOperation();
  RequireClosed();
  RequireExclusiveWritable();
  const uint32_t record_size = ValidateTableDefinition(definition, DisplayName());
  CheckFieldConstants(definition.fields, record_size, definition.attributes.locale_id,
                      DisplayName());
  TDataDirectory& folder = Directory();
  TDataTable& table =
      folder.CreateTableObject(TableName(), std::move(definition), overwrite, Options().temporary);
  try {
    const TTextIndexParameters defaults(table.DataFile().LocaleID());
    table.IndexFile().WriteTextIndexParameters(text.AppliedTo(defaults));
    table.WriteChanges({.force_index_header = true});
  } catch (...) {
    // A table without its parameters is no table: it goes again.
    folder.CloseTableObject(table);
    if (!Options().temporary) folder.DeleteTable(TableName());
    throw;
  }
  folder.CloseTableObject(table);
}

void TLocalCursor::DropTable() {
  CommitBeforeTableOperation();
  RequireClosed();
  ReadTableHeader();
  Directory().DeleteTable(TableName());
}

void TLocalCursor::RequireBareName(const std::string& name) const {
  // A name the cursor would keep otherwise could lead out of the folder, or
  // to files no cursor can open again by that name.
  if (name.empty() || BareTableName(name) != name) RaiseError(TESSIL_OSEACCES, name);
}

void TLocalCursor::RenameTableTo(const std::string& new_name) {
  RequireBareName(new_name);
  CommitBeforeTableOperation();
  RequireClosed();
  ReadTableHeader();
  Directory().RenameTable(TableName(), {}, new_name);
}

void TLocalCursor::CopyTableTo(const std::string& target_database, const std::string& target_table,
                               bool copy_indexes) {
  RequireBareName(target_table);
  CommitBeforeTableOperation();
  // A closed cursor copies in primary-index order.
  const bool was_open = IsOpen();
  OpenCursor();
  try {
    TTableCopier(*this, *table_).CopyTo(target_database, target_table, copy_indexes);
  } catch (...) {
    if (!was_open) CloseCursor();
    throw;
  }
  if (!was_open) CloseCursor();
}

void TLocalCursor::AlterTable(TTableDefinition definition, const TTextIndexSettings& text,
                              bool no_backup) {
  CommitBeforeTableOperation();
  RequireClosed();
  RequireExclusiveWritable();
  TTableRestructure(*this).Alter(std::move(definition), text, no_backup);
}

}  // namespace tessil
