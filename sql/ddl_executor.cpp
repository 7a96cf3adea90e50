/*
 * Runs a parsed DDL statement by its type through a TTableTarget made from the statement's table
 * name. Each step tests its IF EXISTS or IF NOT EXISTS flag first and returns early without
 * changing anything. The index steps open the cursor before that test, because the test reads the
 * cursor's secondary indexes.
 */
#include "sql/ddl_executor.h"

#include "engine/core/names.h"
#include "sql/table_definition_builder.h"

namespace tessil {

void TDdlExecutor::Execute() {
  const TTableStatement& table = query_.table;
  // This runs before the dispatch, so IF EXISTS covers every type, the default branch included.
  if (table.if_exists && !target_.Exists()) return;
  switch (query_.type) {
    case TStatementType::CreateTable:
      return CreateTable();
    case TStatementType::CreateIndex:
      return CreateIndex();
    case TStatementType::DropIndex:
      return DropIndex();
    case TStatementType::RenameTable:
      return RenameTable();
    default:
      // Every type not listed above, not only DROP TABLE, lands here and drops the table.
      target_.Cursor(false)->DropTable();
  }
}

void TDdlExecutor::CreateTable() {
  if (query_.table.if_not_exists && target_.Exists()) return;
  TTextIndexSettings text;
  TTableDefinition definition = TTableDefinitionBuilder(query_).CreateDefinition(text);
  target_.Cursor(true)->CreateTable(std::move(definition), text);
}

void TDdlExecutor::CreateIndex() {
  std::unique_ptr<TDataCursor> cursor = target_.Cursor(true, true);
  cursor->OpenCursor();
  if (query_.table.if_not_exists && HasIndex(*cursor, query_.table.index_name)) return;
  const TCreateIndex& index = query_.indexes.front();
  TIndexDefinition definition = TTableDefinitionBuilder(query_).Index(index, cursor->Fields());
  cursor->AddSecondaryIndex(std::move(definition));
  target_.RequireNotStopped();
}

void TDdlExecutor::DropIndex() {
  std::unique_ptr<TDataCursor> cursor = target_.Cursor(true);
  cursor->OpenCursor();
  const std::string& name = query_.table.index_name;
  if (query_.table.if_exists && !name.empty() && !HasIndex(*cursor, name)) return;
  cursor->DeleteIndex(name);
}

void TDdlExecutor::RenameTable() {
  RequireTableOfDatabase(query_.table.new_table_name);
  target_.Cursor(false)->RenameTableTo(query_.table.new_table_name);
}

bool TDdlExecutor::HasIndex(const TDataCursor& cursor, const std::string& name) {
  // Secondary indexes are numbered from 1 through SecondaryIndexCount. Both names are trimmed of
  // blanks before SameName compares them.
  for (uint32_t number = 1; number <= cursor.SecondaryIndexCount(); ++number) {
    if (SameName(TrimBlanks(cursor.IndexDescription(uint8_t(number)).name), TrimBlanks(name)))
      return true;
  }
  return false;
}

}  // namespace tessil
