// ALTER TABLE with its actions, and CREATE INDEX.
#include "consts/sql_messages.h"
#include "expr/sql_types.h"
#include "sql/statement_parser.h"

namespace tessil {

namespace e = sql_expected;

namespace {

// After REDEFINE's column name, a name that is one of these words starts the
// attributes or the table options instead of renaming the column.
constexpr std::string_view kRedefineStops[] = {
    "AT",      "DESCRIPTION", "NOT",       "NULLABLE", "DEFAULT", "MIN",      "MINIMUM", "MAX",
    "MAXIMUM", "CHARCASE",    "COMPRESS",  "TEXT",     "STOP",    "SPACE",    "INCLUDE", "INDEX",
    "BLOB",    "LOCALE",      "ENCRYPTED", "USER",     "LAST",    "NOBACKUP", "PRIMARY", "UNIQUE"};

}  // namespace

// ALTER TABLE [IF EXISTS] table action, ... [table options] [NOBACKUP]
void TStatementParser::ParseAlterTable(TDataQuery& query) {
  parser_.NextToken();
  NeedWord("TABLE");
  SetDescription();
  query.type = TStatementType::AlterTable;
  ParseTableTarget(query);
  do {
    query.actions.push_back(ParseAlterAction());
  } while (parser_.SkipSymbol(','));
  ParseTableOptions(query.table_options, true);
}

TAlterAction TStatementParser::ParseAlterAction() {
  TAlterAction action;
  if (parser_.SkipKeyword("ADD")) {
    ParseAddAction(action);
  } else if (parser_.SkipKeyword("REDEFINE")) {
    ParseRedefineAction(action);
  } else if (parser_.SkipKeyword("DROP")) {
    ParseDropAction(action);
  } else {
    parser_.RaiseExpected(e::kAlterAction);
  }
  return action;
}

// ADD primary key | ADD [COLUMN] [IF NOT EXISTS] column type [AT n] attributes
void TStatementParser::ParseAddAction(TAlterAction& action) {
  if (TokenStartsPrimaryKey()) {
    action.kind = TAlterKind::AddPrimaryKey;
    action.key = ParsePrimaryKey();
    return;
  }
  action.kind = TAlterKind::AddColumn;
  parser_.SkipKeyword("COLUMN");
  action.if_not_exists = ParseIfNotExists();
  ParseFieldName(action.field);
  ParseColumnType(action.field, false);
  if (parser_.SkipKeyword("AT")) action.field.position = ParseInteger();
  ParseColumnAttributes(action.field);
}

// REDEFINE primary key | REDEFINE [COLUMN] [IF EXISTS] column [new name]
// [type] [AT n] attributes
void TStatementParser::ParseRedefineAction(TAlterAction& action) {
  if (TokenStartsPrimaryKey()) {
    action.kind = TAlterKind::RedefinePrimaryKey;
    action.key = ParsePrimaryKey();
    return;
  }
  action.kind = TAlterKind::RedefineColumn;
  parser_.SkipKeyword("COLUMN");
  action.if_exists = ParseIfExists();
  ParseFieldName(action.field);
  // A type name is the new type, not a new name: a column is renamed to a
  // type's name only when that name is bracketed or quoted.
  const bool type_name =
      parser_.TokenIs(TTokenKind::Identifier) && FindSqlType(parser_.TokenRaw()) != nullptr;
  if (parser_.TokenIsName() && !type_name && !TokenIsOneOf(kRedefineStops)) {
    action.field.new_name = ParseName(e::kColumnName);
  }
  ParseColumnType(action.field, true);
  if (parser_.SkipKeyword("AT")) action.field.position = ParseInteger();
  ParseColumnAttributes(action.field);
}

// DROP [CONSTRAINT name] PRIMARY KEY | DROP [COLUMN] [IF EXISTS] column
void TStatementParser::ParseDropAction(TAlterAction& action) {
  if (TokenIsOneOf({"CONSTRAINT", "PRIMARY"})) {
    action.kind = TAlterKind::DropPrimaryKey;
    action.key.primary = true;
    if (parser_.SkipKeyword("CONSTRAINT")) action.key.name = ParseName(e::kIndexName);
    NeedWord("PRIMARY");
    NeedWord("KEY");
    return;
  }
  action.kind = TAlterKind::DropColumn;
  parser_.SkipKeyword("COLUMN");
  action.if_exists = ParseIfExists();
  ParseFieldName(action.field);
}

// CREATE [UNIQUE] [NOCASE] INDEX [IF NOT EXISTS] name ON table (columns)
// [COMPRESS ...]
void TStatementParser::ParseCreateIndex(TDataQuery& query) {
  TCreateIndex& index = query.indexes.emplace_back();
  ParseIndexFlags(index);
  NeedWord("INDEX");
  SetDescription();
  query.type = TStatementType::CreateIndex;
  query.table.if_not_exists = ParseIfNotExists();
  index.name = ParseName(e::kIndexName);
  query.table.index_name = index.name;
  NeedWord("ON");
  query.table.pos = parser_.TokenPos();
  query.table.table_name = ParseTableName();
  ParseIndexColumns(index);
  index.compression = ParseCompression();
}

}  // namespace tessil
