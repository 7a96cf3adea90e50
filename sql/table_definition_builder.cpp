/*
 * Builds the table layer's definitions from the parsed DDL clauses. CreateDefinition numbers the
 * columns through Field, which applies every given attribute via Redefine, then adds the column
 * keys, then the key clause's primary key, then the table options. Slot 0 of the index list holds
 * the primary key, and a non-empty field list there marks it as taken. Index resolves each key
 * column to a field number with FieldNumberOf, which raises for an unknown name. Full-text
 * parameters go to a separate settings object rather than the definition.
 */
#include "sql/table_definition_builder.h"

#include <algorithm>
#include <limits>

#include "consts/data_types.h"
#include "engine/core/names.h"
#include "sql/table_target.h"

namespace tessil {
namespace {

// The largest user major or minor version, 65535, since each is stored in 16 bits.
constexpr uint32_t kMaxUserVersion = std::numeric_limits<uint16_t>::max();

void TakeType(const TCreateField& column, TFieldDefinition& field) {
  field.data_type = column.type->data_type;
  field.sub_type = column.type->sub_type;
  // A GUID column holds the GUID's text, whose length its type gives.
  const bool guid = field.data_type == kTypeString && field.sub_type == kSubTypeGuid;
  // Other columns take the size written in the statement; the GUID branch reads column.type, which
  // Redefine checks before calling.
  field.declared_size = uint16_t(guid ? column.type->size - 1 : column.size);
  field.declared_scale = column.scale;
}

// Every character of `text` is a member.
TCharSet CharSetOf(const std::string& text) {
  // A repeated character just sets the same member again; the cast keeps characters above 127 from
  // becoming negative positions.
  TCharSet set;
  for (const char c : text)
    set.set(static_cast<unsigned char>(c));
  return set;
}

// The blank-separated words of `text`.
std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  // Only the space character separates, and runs of blanks are skipped: "a  b" gives "a" at blank
  // 1, then end == start at the second blank pushes nothing, then "b" runs to the end.
  while (start < text.size()) {
    const size_t blank = text.find(' ', start);
    const size_t end = blank == std::string::npos ? text.size() : blank;
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

TFieldDefinition TTableDefinitionBuilder::Field(const TCreateField& column, uint16_t number) {
  TFieldDefinition field;
  field.field_number = number;
  // The name is set before Redefine so that a new_name in the column can still replace it.
  field.name = column.name;
  Redefine(column, field);
  return field;
}

// Only what the column gives replaces the field's value; unset optionals and TNullability::Unset
// keep the old one, so REDEFINE can change a single attribute.
void TTableDefinitionBuilder::Redefine(const TCreateField& column, TFieldDefinition& field) {
  if (column.type) TakeType(column, field);
  if (!column.new_name.empty()) field.name = column.new_name;
  if (column.description) field.description = *column.description;
  if (column.nullability != TNullability::Unset)
    field.required = column.nullability == TNullability::NotNull;
  if (column.char_case) field.char_case = *column.char_case;
  if (column.default_value) field.default_value = *column.default_value;
  if (column.min_value) field.minimum_value = *column.min_value;
  if (column.max_value) field.maximum_value = *column.max_value;
  // A level the table layer refuses stays visible as such.
  if (column.compress) field.compression_level = uint8_t(std::min<uint32_t>(*column.compress, 255));
}

TTableDefinition TTableDefinitionBuilder::CreateDefinition(TTextIndexSettings& text) const {
  TTableDefinition definition;
  // Columns are numbered 1, 2, ... in statement order, before any key looks them up.
  for (const TCreateField& column : query_.fields)
    definition.fields.push_back(Field(column, uint16_t(definition.fields.size() + 1)));
  // Column keys come first, so a PRIMARY KEY clause after a column's own PRIMARY KEY, or a second
  // clause, finds slot 0 filled and raises at the clause's first column.
  AddColumnKeys(definition);
  for (const TCreateIndex& key : query_.indexes) {
    if (!definition.indexes[0].fields.empty()) {
      RaiseClauseError(query_, "Duplicate primary key not allowed", key.fields.front().pos);
    }
    definition.indexes[0] = Index(key, definition.fields);
  }
  // Options come last so the text-index columns resolve against the complete field list.
  ApplyOptions(query_.table_options, definition, text);
  return definition;
}

// PRIMARY KEY and UNIQUE written after a column.
void TTableDefinitionBuilder::AddColumnKeys(TTableDefinition& definition) const {
  // A UNIQUE column adds a unique index named after the column; a PRIMARY KEY column fills slot 0
  // with its name cleared, and a second one raises at that column.
  for (const TCreateField& column : query_.fields) {
    if (column.key == TColumnKey::None) continue;
    TCreateIndex index;
    index.name = column.name;
    index.unique = true;
    index.fields.push_back({.column = column.name, .pos = column.pos});
    if (column.key == TColumnKey::Unique) {
      definition.indexes.push_back(Index(index, definition.fields));
      continue;
    }
    if (!definition.indexes[0].fields.empty())
      RaiseClauseError(query_, "Duplicate primary key not allowed", column.pos);
    index.name.clear();
    definition.indexes[0] = Index(index, definition.fields);
  }
}

TIndexDefinition TTableDefinitionBuilder::Index(const TCreateIndex& index,
                                                const std::vector<TFieldDefinition>& fields) const {
  TIndexDefinition definition;
  // A primary key is always unnamed and unique. For columns (a ASC, b DESC), descending becomes
  // {false, true} and has_descending true; no compression means kNone.
  definition.name = index.primary ? std::string() : index.name;
  definition.unique = index.unique || index.primary;
  definition.case_insensitive = index.no_case;
  definition.compression = index.compression.value_or(TKeyCompression::kNone);
  for (const TCreateIndexField& field : index.fields) {
    definition.fields.push_back(FieldNumberOf(field.column, field.pos, fields));
    definition.descending.push_back(field.descending);
    definition.has_descending = definition.has_descending || field.descending;
  }
  return definition;
}

uint16_t TTableDefinitionBuilder::FieldNumberOf(const std::string& name, const TSourcePos& pos,
                                                const std::vector<TFieldDefinition>& fields) const {
  for (const TFieldDefinition& field : fields) {
    // Defined columns are searched first with blanks trimmed, so a column with the same name
    // shadows RecordID or RecordHash, which are tried, untrimmed, only when no column matches.
    if (SameName(TrimBlanks(field.name), TrimBlanks(name))) return field.field_number;
  }
  if (SameName(name, RecordIDField().name)) return kRecordIDFieldNumber;
  if (SameName(name, RecordHashField().name)) return kRecordHashFieldNumber;
  RaiseUnknownColumn(query_, name, pos);
}

void TTableDefinitionBuilder::ApplyOptions(const TTableOptions& options,
                                           TTableDefinition& definition,
                                           TTextIndexSettings& text) const {
  // A TEXT INDEX clause replaces the whole full-text column list; each name is reported at the
  // table's position, since the option list keeps none per column.
  if (!options.text_index_columns.empty()) {
    definition.full_text.fields.clear();
    for (const std::string& column : options.text_index_columns)
      definition.full_text.fields.push_back(
          FieldNumberOf(column, query_.table.pos, definition.fields));
  }
  if (options.stop_words) text.stop_words = WordsOf(*options.stop_words);
  if (options.space_chars) text.space_chars = CharSetOf(*options.space_chars);
  if (options.include_chars) text.include_chars = CharSetOf(*options.include_chars);
  TTableAttributes& attributes = definition.attributes;
  if (options.description) attributes.description = *options.description;
  if (options.index_page_size) attributes.index_page_size = *options.index_page_size;
  if (options.blob_block_size) attributes.blob_block_size = *options.blob_block_size;
  if (options.locale) attributes.locale_id = options.locale->code;
  // A password marks the table encrypted and resets known_password to null.
  if (options.password) {
    attributes.encrypted = true;
    attributes.password = *options.password;
    attributes.known_password = nullptr;
  }
  // An absent version leaves the attribute alone; 65535 is stored, while 70000 raises.
  const auto version = [](const std::optional<uint32_t>& value, uint16_t& target,
                          const char* words) {
    if (!value) return;
    if (*value > kMaxUserVersion)
      RaiseExecutionError(std::string(words) + " must not be above 65535");
    target = uint16_t(*value);
  };
  version(options.user_major_version, attributes.user_major_version, "USER MAJOR VERSION");
  version(options.user_minor_version, attributes.user_minor_version, "USER MINOR VERSION");
  if (options.last_autoinc) {
    // The value is stored as int32_t, so anything above 2147483647 would turn negative; it is
    // refused instead.
    if (*options.last_autoinc > uint32_t(std::numeric_limits<int32_t>::max()))
      RaiseExecutionError("LAST AUTOINC must not be above 2147483647");
    attributes.last_autoinc_value = int32_t(*options.last_autoinc);
  }
}

}  // namespace tessil
