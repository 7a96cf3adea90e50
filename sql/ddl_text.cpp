// Printing CREATE TABLE, ALTER TABLE and CREATE INDEX back as SQL.
#include <string>

#include "expr/sql_types.h"
#include "expr/tree_text.h"
#include "sql/data_query.h"
#include "sql/sql_text.h"

namespace tessil {

namespace {

// Prints the type name, then args[1] and args[2] as a parenthesized list when they are present.
// args[0] is never printed, and a null args[1] drops the whole list even if args[2] is set.
std::string TypeText(const TExpToken& type) {
  std::string out(SqlTypeName(type.data_type, type.sub_type));
  if (type.args.size() > 1 && type.args[1]) {
    out += "(" + TreeText(type.args[1].get());
    if (type.args.size() > 2 && type.args[2]) out += ", " + TreeText(type.args[2].get());
    out += ")";
  }
  return out;
}

// Whether the lexer reads `text` as one number token, with a sign in front.
bool IsNumberText(std::string_view text) {
  // One leading sign is dropped. The rest must then start with a digit, or with a dot followed by
  // a digit, so ".5" passes and "." fails.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty() || !(digit(text[0]) || (text[0] == '.' && text.size() > 1 && digit(text[1]))))
    return false;
  // After the first character only digits, dots and E or e are allowed, plus a sign right after an
  // E. For example, "-1.5e+3" loses its minus and then passes every check.
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    const bool sign = (c == '+' || c == '-') && (text[i - 1] == 'E' || text[i - 1] == 'e');
    if (!digit(c) && c != '.' && c != 'E' && c != 'e' && !sign) return false;
  }
  return true;
}

// A DEFAULT, MIN or MAX value: words and numbers as they are, text quoted.
std::string ValueText(const std::string& value) {
  constexpr std::string_view kWords[] = {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
                                         "CURRENT_GUID", "TRUE",         "FALSE"};
  for (std::string_view word : kWords) {
    // These are exact, case-sensitive matches, which fit the upper-cased words that
    // ParseDefaultValue stores.
    if (value == word) return value;
  }
  // Anything that is neither such a word nor a number goes through StringText, so it reads back as
  // a string literal.
  return IsNumberText(value) ? value : StringText(value);
}

}  // namespace

std::string ColumnAttributesText(const TCreateField& field) {
  // These tables are indexed by the enums' underlying values. TNullability and TColumnKey list
  // Unset or None first, then their two choices in this order, and kCharCases relies on
  // TCharCase's values in the same way.
  constexpr const char* kNullability[] = {"", " NOT NULL", " NULLABLE"};
  constexpr const char* kKeys[] = {"", " PRIMARY KEY", " UNIQUE"};
  constexpr const char* kCharCases[] = {"NOCHANGE", "LOWER", "UPPER"};
  std::string out;
  // After AT, the attributes follow the order in which ParseColumnAttributes reads them, so the
  // printed attributes come in the order that parser accepts.
  if (field.position) out += " AT " + std::to_string(*field.position);
  if (field.description) out += " DESCRIPTION " + StringText(*field.description);
  out += kNullability[static_cast<size_t>(field.nullability)];
  out += kKeys[static_cast<size_t>(field.key)];
  if (field.default_value) out += " DEFAULT " + ValueText(*field.default_value);
  if (field.min_value) out += " MIN " + ValueText(*field.min_value);
  if (field.max_value) out += " MAX " + ValueText(*field.max_value);
  if (field.char_case)
    out += std::string(" CHARCASE ") + kCharCases[static_cast<size_t>(*field.char_case)];
  if (field.compress) out += " COMPRESS " + std::to_string(*field.compress);
  return out;
}

namespace {

std::string AlterActionText(const TAlterAction& action) {
  switch (action.kind) {
    case TAlterKind::AddPrimaryKey:
      return "ADD " + PrimaryKeyText(action.key);
    case TAlterKind::RedefinePrimaryKey:
      return "REDEFINE " + PrimaryKeyText(action.key);
    case TAlterKind::DropPrimaryKey:
      return "DROP " +
             (action.key.name.empty() ? "" : "CONSTRAINT " + NameText(action.key.name) + " ") +
             "PRIMARY KEY";
    case TAlterKind::DropColumn:
      return "DROP COLUMN " + std::string(action.if_exists ? "IF EXISTS " : "") +
             NameText(action.field.name);
    case TAlterKind::AddColumn:
      return "ADD COLUMN " + std::string(action.if_not_exists ? "IF NOT EXISTS " : "") +
             ColumnDefinitionText(action.field);
    case TAlterKind::RedefineColumn:
      // This falls through to the return below, which also serves any value outside the switch.
      break;
  }
  return "REDEFINE COLUMN " + std::string(action.if_exists ? "IF EXISTS " : "") +
         ColumnDefinitionText(action.field);
}

std::string CreateTableText(const TDataQuery& query) {
  std::string out = "CREATE TABLE " +
                    std::string(query.table.if_not_exists ? "IF NOT EXISTS " : "") +
                    NameText(query.table.table_name) + " (";
  std::string parts;
  for (const TCreateField& field : query.fields)
    parts += (parts.empty() ? "" : ", ") + ColumnDefinitionText(field);
  for (const TCreateIndex& key : query.indexes)
    parts += (parts.empty() ? "" : ", ") + PrimaryKeyText(key);
  const std::string options = TableOptionsText(query.table_options);
  // Options follow a primary key directly, a column behind a ",".
  if (!options.empty()) {
    // With options O, a table with columns only ends in ", O", a table with a primary key ends in
    // "PRIMARY KEY (a) O", and a table with neither prints "(O)".
    parts += parts.empty() ? options : (query.indexes.empty() ? ", " : " ") + options;
  }
  return out + parts + ")";
}

std::string AlterTableText(const TDataQuery& query) {
  std::string out = "ALTER TABLE " + std::string(query.table.if_exists ? "IF EXISTS " : "") +
                    NameText(query.table.table_name) + " ";
  for (size_t i = 0; i < query.actions.size(); ++i)
    out += (i == 0 ? "" : ", ") + AlterActionText(query.actions[i]);
  const std::string options = TableOptionsText(query.table_options);
  // The options follow the last action after one space, with no comma.
  return options.empty() ? out : out + " " + options;
}

std::string CreateIndexText(const TDataQuery& query) {
  // This needs at least one entry in indexes, because front() on an empty vector is undefined.
  const TCreateIndex& index = query.indexes.front();
  // UNIQUE always prints before NOCASE, whichever order ParseIndexFlags read them in.
  return std::string("CREATE ") + (index.unique ? "UNIQUE " : "") +
         (index.no_case ? "NOCASE " : "") + "INDEX " +
         (query.table.if_not_exists ? "IF NOT EXISTS " : "") + NameText(index.name) + " ON " +
         NameText(query.table.table_name) + " " + IndexColumnsText(index);
}

}  // namespace

std::string ColumnDefinitionText(const TCreateField& field) {
  std::string out = NameText(field.name);
  // Only REDEFINE sets new_name, and a null type means the column keeps its type, so either part
  // may be left out here.
  if (!field.new_name.empty()) out += " " + NameText(field.new_name);
  if (field.type) out += " " + TypeText(*field.type);
  return out + ColumnAttributesText(field);
}

std::string IndexColumnsText(const TCreateIndex& index) {
  // This table is indexed by TKeyCompression's underlying value, so its order must match that
  // enum's.
  constexpr const char* kCompressions[] = {" COMPRESS NONE", " COMPRESS DUPBYTE",
                                           " COMPRESS TRAILBYTE", " COMPRESS FULL"};
  std::string out = "(";
  // For example, fields a and b, with b descending, give "(a, b DESC)", followed by any COMPRESS
  // suffix.
  for (size_t i = 0; i < index.fields.size(); ++i) {
    out += (i == 0 ? "" : ", ") + NameText(index.fields[i].column) +
           (index.fields[i].descending ? " DESC" : "");
  }
  out += ")";
  if (index.compression) out += kCompressions[static_cast<size_t>(*index.compression)];
  return out;
}

std::string PrimaryKeyText(const TCreateIndex& key) {
  // An empty name leaves out the CONSTRAINT clause. The parser leaves the name empty when there is
  // no CONSTRAINT.
  std::string out = key.name.empty() ? "" : "CONSTRAINT " + NameText(key.name) + " ";
  if (key.unique) out += "UNIQUE ";
  if (key.no_case) out += "NOCASE ";
  return out + "PRIMARY KEY " + IndexColumnsText(key);
}

std::string DdlText(const TDataQuery& query) {
  switch (query.type) {
    case TStatementType::CreateTable:
      return CreateTableText(query);
    case TStatementType::AlterTable:
      return AlterTableText(query);
    case TStatementType::CreateIndex:
      return CreateIndexText(query);
    default:
      return TableStatementText(query);
  }
}

}  // namespace tessil
