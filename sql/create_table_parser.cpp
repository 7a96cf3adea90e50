// CREATE (TABLE or INDEX), and the pieces of CREATE TABLE that ALTER TABLE
// shares: column definitions with their attributes and the primary key.
#include "consts/data_types.h"
#include "consts/sql_messages.h"
#include "engine/core/names.h"
#include "sql/statement_parser.h"

namespace tessil {

namespace e = sql_expected;

namespace {

constexpr std::string_view kPrimaryKeyStarts[] = {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"};

// Type, subtype and size as the column stores them: the length of a string
// or bytes column, the scale of a DECIMAL.
void TakeTypeSize(TCreateField& field) {
  const TExpToken& type = *field.type;
  const bool wide = type.sub_type == kSubTypeWideChar;
  switch (type.data_type) {
    case kTypeString:
      if (type.sub_type != kSubTypeGuid) field.size = (type.size - 1) / (wide ? 2 : 1);
      break;
    case kTypeBytes:
    case kTypeVarBytes:
      field.size = type.size;
      break;
    case kTypeBcd:
      field.scale = type.scale;
      break;
    default:
      break;
  }
}

}  // namespace

void TStatementParser::ParseCreate(TDataQuery& query) {
  parser_.NextToken();
  if (parser_.TokenIsKeyword("TABLE")) {
    ParseCreateTable(query);
  } else if (TokenIsOneOf({"INDEX", "UNIQUE", "NOCASE"})) {
    ParseCreateIndex(query);
  } else {
    parser_.RaiseExpected(e::kAfterCreate);
  }
}

// CREATE TABLE [IF NOT EXISTS] table (columns [, primary key] [options])
void TStatementParser::ParseCreateTable(TDataQuery& query) {
  parser_.NextToken();
  SetDescription();
  query.type = TStatementType::CreateTable;
  query.table.if_not_exists = ParseIfNotExists();
  query.table.pos = parser_.TokenPos();
  query.table.table_name = ParseTableName();
  parser_.NeedSymbol('(');
  do {
    if (TokenStartsPrimaryKey()) {
      query.indexes.push_back(ParsePrimaryKey());
      break;
    }
    if (TokenStartsTableOption() || parser_.TokenIsSymbol(')')) break;
    TCreateField& field = query.fields.emplace_back();
    ParseFieldName(field);
    ParseColumnType(field, false);
    ParseColumnAttributes(field);
  } while (parser_.SkipSymbol(','));
  ParseTableOptions(query.table_options, false);
  parser_.NeedSymbol(')');
}

// A primary without options that names a column.
void TStatementParser::ParseFieldName(TCreateField& field) {
  field.pos = parser_.TokenPos();
  field.name = ParseColumnName();
}

// The data type and the sizes it gives; with `soft`, the type may be absent.
void TStatementParser::ParseColumnType(TCreateField& field, bool soft) {
  auto type = std::make_unique<TExpToken>(TExpKind::Constant, TExpOp::None);
  type->line = parser_.TokenPos().line;
  type->column = parser_.TokenPos().column;
  if (!parser_.ParseDataType(*type, {}, soft)) return;
  verifier_.CheckDataType(*type);
  field.type = std::move(type);
  TakeTypeSize(field);
}

// Each optional, in this order: DESCRIPTION, NOT NULL or NULLABLE, PRIMARY
// KEY or UNIQUE, DEFAULT, MIN, MAX, CHARCASE, COMPRESS.
void TStatementParser::ParseColumnAttributes(TCreateField& field) {
  if (parser_.SkipKeyword("DESCRIPTION")) field.description = ParseStringLiteral(e::kString);
  if (parser_.SkipKeyword("NOT")) {
    NeedWord("NULL");
    field.nullability = TNullability::NotNull;
  } else if (parser_.SkipKeyword("NULLABLE")) {
    field.nullability = TNullability::Nullable;
  }
  ParseColumnKey(field);
  if (parser_.SkipKeyword("DEFAULT")) field.default_value = ParseDefaultValue(e::kDefaultValue);
  if (TokenIsOneOf({"MIN", "MINIMUM"})) {
    parser_.NextToken();
    field.min_value = ParseDefaultValue(e::kMinimumValue);
  }
  if (TokenIsOneOf({"MAX", "MAXIMUM"})) {
    parser_.NextToken();
    field.max_value = ParseDefaultValue(e::kMaximumValue);
  }
  if (parser_.SkipKeyword("CHARCASE")) {
    if (!TokenIsOneOf({"UPPER", "LOWER", "NOCHANGE"})) parser_.RaiseExpected(e::kCharCase);
    field.char_case = parser_.TokenIsKeyword("UPPER")   ? TCharCase::kUpper
                      : parser_.TokenIsKeyword("LOWER") ? TCharCase::kLower
                                                        : TCharCase::kKeep;
    parser_.NextToken();
  }
  if (parser_.SkipKeyword("COMPRESS")) field.compress = ParseInteger();
}

void TStatementParser::ParseColumnKey(TCreateField& field) {
  if (parser_.SkipKeyword("PRIMARY")) {
    NeedWord("KEY");
    field.key = TColumnKey::PrimaryKey;
  } else if (parser_.SkipKeyword("UNIQUE")) {
    field.key = TColumnKey::Unique;
  }
}

// One token stored as text: a CURRENT_ value, TRUE, FALSE, a string literal
// or a number with an optional sign in front.
std::string TStatementParser::ParseDefaultValue(std::string_view expected) {
  if (TokenIsOneOf(
          {"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_GUID", "TRUE", "FALSE"})) {
    std::string word(parser_.TokenRaw());
    for (char& c : word)
      c = AsciiUpper(c);
    parser_.NextToken();
    return word;
  }
  if (parser_.TokenIs(TTokenKind::String)) return ParseStringLiteral(expected);
  std::string sign;
  if (parser_.TokenIsSymbol('-') || parser_.TokenIsSymbol('+')) {
    sign = parser_.TokenRaw();
    parser_.NextToken();
  }
  if (!parser_.TokenIs(TTokenKind::Integer) && !parser_.TokenIs(TTokenKind::Float)) {
    parser_.RaiseExpected(expected);
  }
  std::string number = sign + std::string(parser_.TokenRaw());
  parser_.NextToken();
  return number;
}

bool TStatementParser::TokenStartsPrimaryKey() const {
  return TokenIsOneOf(kPrimaryKeyStarts);
}

// [CONSTRAINT name] [UNIQUE] [NOCASE] PRIMARY KEY (columns) [COMPRESS ...]
TCreateIndex TStatementParser::ParsePrimaryKey() {
  TCreateIndex key;
  key.primary = true;
  if (parser_.SkipKeyword("CONSTRAINT")) key.name = ParseName(e::kIndexName);
  ParseIndexFlags(key);
  NeedWord("PRIMARY");
  NeedWord("KEY");
  ParseIndexColumns(key);
  key.compression = ParseCompression();
  return key;
}

// UNIQUE and NOCASE, in either order.
void TStatementParser::ParseIndexFlags(TCreateIndex& index) {
  while (true) {
    if (!index.unique && parser_.SkipKeyword("UNIQUE")) {
      index.unique = true;
    } else if (!index.no_case && parser_.SkipKeyword("NOCASE")) {
      index.no_case = true;
    } else {
      return;
    }
  }
}

// "(" column [ASC | DESC], ... ")"
void TStatementParser::ParseIndexColumns(TCreateIndex& index) {
  parser_.NeedSymbol('(');
  do {
    TCreateIndexField& field = index.fields.emplace_back();
    field.pos = parser_.TokenPos();
    field.column = ParseColumnName();
    field.descending = ParseDescending();
  } while (parser_.SkipSymbol(','));
  parser_.NeedSymbol(')');
}

std::optional<TKeyCompression> TStatementParser::ParseCompression() {
  if (!parser_.SkipKeyword("COMPRESS")) return std::nullopt;
  constexpr std::pair<std::string_view, TKeyCompression> kNames[] = {
      {"FULL", TKeyCompression::kFull},
      {"DUPBYTE", TKeyCompression::kDuplicate},
      {"TRAILBYTE", TKeyCompression::kTrailing},
      {"NONE", TKeyCompression::kNone}};
  for (const auto& [name, compression] : kNames) {
    if (parser_.SkipKeyword(name)) return compression;
  }
  parser_.RaiseExpected(e::kCompression);
}

}  // namespace tessil
