// The statements are built with the SQL printer's own pieces (names, index
// columns, primary keys), so that they read back as the parser reads them.
#include "tools/sql/schema_text.h"

#include "consts/data_types.h"
#include "engine/cursors/data_cursor.h"
#include "expr/sql_types.h"
#include "sql/ddl_parts.h"
#include "sql/sql_text.h"

namespace tessil {
namespace {

std::string ColumnTypeText(const TFieldDefinition& field) {
  std::string text(SqlTypeName(field.data_type, field.sub_type));
  const bool sized = field.data_type == kTypeBytes || field.data_type == kTypeVarBytes ||
                     (field.data_type == kTypeString && field.sub_type != kSubTypeGuid);
  if (sized) text.append("(").append(std::to_string(field.declared_size)).append(")");
  if (field.data_type == kTypeBcd) {
    text.append("(0,").append(std::to_string(field.declared_scale)).append(")");
  }
  return text;
}

TCreateIndex IndexOf(const TDataCursor& cursor, const TIndexDefinition& definition) {
  TCreateIndex index;
  index.name = definition.name;
  index.unique = definition.unique;
  index.no_case = definition.case_insensitive;
  if (definition.compression != TKeyCompression::kNone) index.compression = definition.compression;
  for (size_t i = 0; i < definition.fields.size(); ++i) {
    TCreateIndexField field;
    field.column = cursor.Field(definition.fields[i]).name;
    field.descending = i < definition.descending.size() && definition.descending[i];
    index.fields.push_back(std::move(field));
  }
  return index;
}

}  // namespace

std::string TableDefinitionText(const TDataCursor& cursor) {
  std::string text = "CREATE TABLE " + NameText(cursor.TableName()) + " (";
  const char* separator = "\n  ";
  for (const TFieldDefinition& field : cursor.Fields()) {
    text += separator + NameText(field.name) + " " + ColumnTypeText(field);
    if (field.required) text += " NOT NULL";
    separator = ",\n  ";
  }
  const TIndexDefinition& primary = cursor.IndexDescription(0);
  if (!(primary == RecordIDIndex())) {
    text += separator + PrimaryKeyText(IndexOf(cursor, primary));
  }
  return text + "\n);";
}

std::string IndexDefinitionsText(const TDataCursor& cursor) {
  std::string text;
  for (uint32_t number = 1; number <= cursor.SecondaryIndexCount(); ++number) {
    const TIndexDefinition& definition = cursor.IndexDescription(uint8_t(number));
    const TCreateIndex index = IndexOf(cursor, definition);
    text += std::string("CREATE ") + (index.unique ? "UNIQUE " : "") +
            (index.no_case ? "NOCASE " : "") + "INDEX " + NameText(index.name) + " ON " +
            NameText(cursor.TableName()) + " " + IndexColumnsText(index) + ";";
    if (number < cursor.SecondaryIndexCount()) text += "\n";
  }
  return text;
}

}  // namespace tessil
