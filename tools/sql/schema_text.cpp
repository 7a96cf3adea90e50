// The statements are built with the SQL printer's own pieces (names, column
// attributes, index columns, primary keys, table options), so that they
// read back as the parser reads them.
#include "tools/sql/schema_text.h"

#include "consts/data_types.h"
#include "engine/cursors/data_cursor.h"
#include "expr/sql_types.h"
#include "sql/ddl_parts.h"
#include "sql/sql_text.h"

namespace tessil {
namespace {

// A size is appended for byte, var-byte and string columns but not for GUID strings, and BCD gets
// a precision of 0 with the stored scale; a String of declared size 250 gives its type name
// followed by "(250)".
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

// The attributes of `field` that differ from a new column's.
TCreateField AttributesOf(const TFieldDefinition& field) {
  // Empty texts, compression level 0 and kKeep case count as unset and are left out of the
  // column's attributes.
  TCreateField column;
  if (!field.description.empty()) column.description = field.description;
  if (field.required) column.nullability = TNullability::NotNull;
  if (!field.default_value.empty()) column.default_value = field.default_value;
  if (!field.minimum_value.empty()) column.min_value = field.minimum_value;
  if (!field.maximum_value.empty()) column.max_value = field.maximum_value;
  if (field.char_case != TCharCase::kKeep) column.char_case = field.char_case;
  if (field.compression_level != 0) column.compress = field.compression_level;
  return column;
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
    // A descending list shorter than the field list leaves the remaining columns ascending.
    field.descending = i < definition.descending.size() && definition.descending[i];
    index.fields.push_back(std::move(field));
  }
  return index;
}

bool HasOwnPrimaryKey(const TIndexDefinition& primary) {
  // A primary key of the record-ID field alone is not written as a PRIMARY KEY; any other key is.
  return !(primary.fields.size() == 1 && primary.fields[0] == kRecordIDFieldNumber);
}

std::string MembersOf(const TCharSet& set) {
  std::string text;
  // Character 0 is never listed; each member from 1 up is appended as one char, in code order.
  for (size_t c = 1; c < set.size(); ++c) {
    if (set.test(c)) text += char(c);
  }
  return text;
}

// The full-text index and its parameters where they are not the defaults.
void AddTextIndex(TDataCursor& cursor, const TTableDefinition& definition, TTableOptions& options) {
  for (const uint16_t number : definition.full_text.fields)
    options.text_index_columns.push_back(cursor.Field(number).name);
  // Without full-text columns, no text-index parameters are compared or written.
  if (options.text_index_columns.empty()) return;
  const TTextIndexParameters parameters = cursor.GetTextIndexParameters();
  const TTextIndexParameters defaults(cursor.LocaleID());
  std::string words;
  for (const auto& word : parameters.stop_words)
    words += (words.empty() ? "" : " ") + word.text;
  std::string default_words;
  for (const auto& word : defaults.stop_words)
    default_words += (default_words.empty() ? "" : " ") + word.text;
  // Stop words are compared as space-joined lists in their order, so the same words in another
  // order count as changed and are written.
  if (words != default_words) options.stop_words = words;
  if (parameters.space_chars != defaults.space_chars)
    options.space_chars = MembersOf(parameters.space_chars);
  if (parameters.include_chars != defaults.include_chars)
    options.include_chars = MembersOf(parameters.include_chars);
}

TTableOptions OptionsOf(TDataCursor& cursor, const TTableDefinition& definition) {
  TTableOptions options;
  AddTextIndex(cursor, definition, options);
  const TTableAttributes& attributes = definition.attributes;
  if (!attributes.description.empty()) options.description = attributes.description;
  if (attributes.index_page_size != kDefaultIndexPageSize)
    options.index_page_size = attributes.index_page_size;
  if (attributes.blob_block_size != kDefaultBlobBlockSize)
    options.blob_block_size = attributes.blob_block_size;
  // A locale id of 0 is left out; any other becomes a locale whose code is that id.
  if (attributes.locale_id != 0) {
    options.locale.emplace();
    options.locale->code = attributes.locale_id;
  }
  if (attributes.user_major_version != 0)
    options.user_major_version = attributes.user_major_version;
  if (attributes.user_minor_version != 0)
    options.user_minor_version = attributes.user_minor_version;
  // Only a positive last AutoInc value is written, as a 32-bit number.
  if (attributes.last_autoinc_value > 0)
    options.last_autoinc = uint32_t(attributes.last_autoinc_value);
  return options;
}

// The table options behind the columns. The column list ends only at a
// word that begins a table option or a primary key, so options that begin
// with INDEX PAGE SIZE or LAST AUTOINC there get an empty DESCRIPTION first.
std::string OptionsText(TTableOptions options, bool encrypted, bool after_key) {
  // Works out whether INDEX PAGE SIZE or LAST AUTOINC would be the first option written:
  // text-index columns or a description come before either, and a blob block size, locale or user
  // version comes before LAST AUTOINC.
  const bool starts_with_index_or_last =
      options.text_index_columns.empty() && !options.description &&
      (options.index_page_size ||
       (options.last_autoinc && !options.blob_block_size && !options.locale &&
        !options.user_major_version && !options.user_minor_version));
  // After a primary key no empty description is needed. After a column with only index_page_size
  // set, the options start with DESCRIPTION ''.
  if (!after_key && starts_with_index_or_last) options.description = "";
  std::string text = TableOptionsText(options);
  // The comment is added even when no other option is written, so an encrypted table's statement
  // always says so.
  if (encrypted) {
    text += std::string(text.empty() ? "" : " ") +
            "/* encrypted: ENCRYPTED WITH 'password' makes it so again */";
  }
  return text;
}

}  // namespace

std::string TableDefinitionText(TDataCursor& cursor) {
  const TTableDefinition definition = cursor.TableDefinition();
  std::string text = "CREATE TABLE " + NameText(cursor.TableName()) + " (";
  const char* separator = "\n  ";
  for (const TFieldDefinition& field : definition.fields) {
    text += separator + NameText(field.name) + " " + ColumnTypeText(field) +
            ColumnAttributesText(AttributesOf(field));
    separator = ",\n  ";
  }
  // indexes.front() is taken as the primary index, so the definition must hold at least one index.
  const TIndexDefinition& primary = definition.indexes.front();
  const bool own_key = HasOwnPrimaryKey(primary);
  if (own_key) {
    TCreateIndex key = IndexOf(cursor, primary);
    key.unique = false;  // a primary key is unique without saying so
    text += separator + PrimaryKeyText(key);
  }
  const std::string options =
      OptionsText(OptionsOf(cursor, definition), definition.attributes.encrypted, own_key);
  // After a primary key the options start a new line with no comma. After the last column they
  // follow the ",\n  " separator.
  if (!options.empty()) text += (own_key ? "\n  " : separator) + options;
  return text + "\n);";
}

std::string IndexDefinitionsText(TDataCursor& cursor) {
  std::string text;
  // Secondary indexes are asked for by number, from 1 to SecondaryIndexCount.
  for (uint32_t number = 1; number <= cursor.SecondaryIndexCount(); ++number) {
    const TIndexDefinition& definition = cursor.IndexDescription(uint8_t(number));
    const TCreateIndex index = IndexOf(cursor, definition);
    text += std::string("CREATE ") + (index.unique ? "UNIQUE " : "") +
            (index.no_case ? "NOCASE " : "") + "INDEX " + NameText(index.name) + " ON " +
            NameText(cursor.TableName()) + " " + IndexColumnsText(index) + ";";
    // A line feed goes only between statements, so the text has none after the last one.
    if (number < cursor.SecondaryIndexCount()) text += "\n";
  }
  return text;
}

std::string SchemaText(TDataCursor& cursor) {
  const std::string indexes = IndexDefinitionsText(cursor);
  // The indexes follow on a new line only when there are any, so a table without secondary indexes
  // gives just its CREATE TABLE text.
  return TableDefinitionText(cursor) + (indexes.empty() ? "" : "\n" + indexes);
}

}  // namespace tessil
