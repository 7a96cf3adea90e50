// The statements on one table (EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY,
// REPAIR, UPGRADE, DROP, RENAME TABLE, DROP INDEX) and the transaction
// statements.
#include "consts/sql_messages.h"
#include "sql/statement_parser.h"

namespace tessil {

namespace e = sql_expected;

namespace {

struct TLeadingWord {
  std::string_view word;
  TStatementType type;
};

// Maps the word that opens a table statement to its type; DROP is not listed because ParseDrop
// handles it, since INDEX as well as TABLE may follow it.
constexpr TLeadingWord kTableStatements[] = {
    {"EMPTY", TStatementType::EmptyTable},     {"OPTIMIZE", TStatementType::OptimizeTable},
    {"EXPORT", TStatementType::ExportTable},   {"IMPORT", TStatementType::ImportTable},
    {"VERIFY", TStatementType::VerifyTable},   {"REPAIR", TStatementType::RepairTable},
    {"UPGRADE", TStatementType::UpgradeTable}, {"RENAME", TStatementType::RenameTable},
};

constexpr TLeadingWord kTransactionStatements[] = {
    {"START", TStatementType::StartTransaction},
    {"ROLLBACK", TStatementType::Rollback},
    {"COMMIT", TStatementType::Commit},
};

}  // namespace

// The statements that begin with a word of the tables above; anything else
// is not a statement.
void TStatementParser::ParseTableStatement(TDataQuery& query, TStatementType type) {
  // Transaction words are tried first and hand the whole statement to ParseTransaction, so none of
  // the TABLE handling below runs for START, ROLLBACK or COMMIT.
  for (const TLeadingWord& leading : kTransactionStatements) {
    if (parser_.TokenIsKeyword(leading.word)) return ParseTransaction(query, leading.type);
  }
  for (const TLeadingWord& leading : kTableStatements) {
    // The words are distinct, so at most one matches; with no match `type` keeps the value the
    // caller passed in.
    if (parser_.TokenIsKeyword(leading.word)) type = leading.type;
  }
  // Only an Unknown type is rejected here; a caller that passes a known type gets that type even
  // when the leading word is not listed.
  if (type == TStatementType::Unknown) parser_.RaiseExpected(e::kStatement);
  // The leading word is consumed only once a type is settled, so the next token must be TABLE.
  parser_.NextToken();
  NeedWord("TABLE");
  SetDescription();
  // The type is stored before ParseTableOnlyTail because that method switches on query.type.
  query.type = type;
  ParseTableTarget(query);
  ParseTableOnlyTail(query);
}

// What follows the table name, by statement.
void TStatementParser::ParseTableOnlyTail(TDataQuery& query) {
  TTableStatement& table = query.table;
  switch (query.type) {
    case TStatementType::OptimizeTable:
      // ON is optional and must come before NOBACKUP; without ON the index name is not set here.
      if (parser_.SkipKeyword("ON")) table.index_name = ParseName(e::kIndexName);
      table.no_backup = parser_.SkipKeyword("NOBACKUP");
      break;
    case TStatementType::ExportTable:
    case TStatementType::ImportTable:
      // EXCLUSIVE must stand before TO or FROM; EXPORT requires TO and IMPORT requires FROM, and
      // the file options follow either word.
      table.exclusive = parser_.SkipKeyword("EXCLUSIVE");
      NeedWord(query.type == TStatementType::ExportTable ? "TO" : "FROM");
      ParseTransferOptions(table.transfer);
      break;
    case TStatementType::RepairTable:
      table.force_index_rebuild = parser_.SkipKeyword("FORCEINDEXREBUILD");
      break;
    case TStatementType::RenameTable:
      NeedWord("TO");
      table.new_table_name = ParseTableName();
      break;
    default:
      break;
  }
}

// file [DELIMITER c] [WITH HEADERS] [COLUMNS (names)] [DATE 'format']
// [TIME 'format'] [DECIMAL c]
void TStatementParser::ParseTransferOptions(TTransferOptions& options) {
  // The options are read in one fixed order; in "f DATE 'x' DELIMITER ';'", DELIMITER comes after
  // DATE and is not consumed here.
  options.file_name = ParseName(e::kFileName);
  if (parser_.SkipKeyword("DELIMITER")) options.delimiter = ParseCharacter();
  if (parser_.SkipKeyword("WITH")) {
    NeedWord("HEADERS");
    options.with_headers = true;
  }
  if (parser_.SkipKeyword("COLUMNS")) {
    parser_.NeedSymbol('(');
    // COLUMNS needs at least one name; names are appended to `columns` until no comma follows.
    do {
      options.columns.push_back(ParseName(e::kColumnName));
    } while (parser_.SkipSymbol(','));
    parser_.NeedSymbol(')');
  }
  if (parser_.SkipKeyword("DATE")) options.date_format = ParseStringLiteral(e::kDateFormat);
  if (parser_.SkipKeyword("TIME")) options.time_format = ParseStringLiteral(e::kTimeFormat);
  if (parser_.SkipKeyword("DECIMAL")) options.decimal_separator = ParseCharacter();
}

void TStatementParser::ParseDrop(TDataQuery& query) {
  parser_.NextToken();
  // The INDEX token is left current here, and ParseDropIndex consumes it itself.
  if (parser_.TokenIsKeyword("INDEX")) return ParseDropIndex(query);
  // Any word after DROP other than INDEX or TABLE raises.
  if (!parser_.TokenIsKeyword("TABLE")) parser_.RaiseExpected(e::kAfterDrop);
  parser_.NextToken();
  SetDescription();
  query.type = TStatementType::DropTable;
  ParseTableTarget(query);
}

// DROP INDEX [IF EXISTS] table ["." index]; without the index name, the
// primary index.
void TStatementParser::ParseDropIndex(TDataQuery& query) {
  parser_.NextToken();
  SetDescription();
  query.type = TStatementType::DropIndex;
  ParseTableTarget(query);
  // A "." directly after the table name introduces the index name; without it, index_name is not
  // set here.
  if (parser_.SkipSymbol('.')) query.table.index_name = ParseName(e::kIndexName);
}

// START TRANSACTION [WITH table, ...] | ROLLBACK [WORK] | COMMIT [WORK] [FLUSH]
void TStatementParser::ParseTransaction(TDataQuery& query, TStatementType type) {
  parser_.NextToken();
  // Only START needs a second word; ROLLBACK and COMMIT stand on their own.
  if (type == TStatementType::StartTransaction) NeedWord("TRANSACTION");
  SetDescription();
  query.type = type;
  TTransactionStatement& transaction = query.transaction;
  if (type == TStatementType::StartTransaction) {
    // START TRANSACTION without WITH leaves the table list empty.
    if (!parser_.SkipKeyword("WITH")) return;
    do {
      transaction.tables.push_back(ParseTableName());
    } while (parser_.SkipSymbol(','));
    return;
  }
  // WORK is taken after either ROLLBACK or COMMIT; FLUSH is taken only after COMMIT, and it must
  // follow WORK when both are given.
  transaction.work = parser_.SkipKeyword("WORK");
  if (type == TStatementType::Commit) transaction.flush = parser_.SkipKeyword("FLUSH");
}

}  // namespace tessil
