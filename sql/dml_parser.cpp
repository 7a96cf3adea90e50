// INSERT, UPDATE and DELETE with their commit options.
#include "consts/sql_messages.h"
#include "sql/clause_options.h"
#include "sql/statement_parser.h"

namespace tessil {

namespace {

using enum TParseOption;

constexpr TParseOptions kInsertValueOptions{poParams, poExtended};
constexpr TParseOptions kUpdateValueOptions{poExtended, poParams, poQualified};

constexpr std::string_view kInsertStops[] = {"EXCLUSIVE", "VALUES", "SELECT"};
constexpr std::string_view kUpdateStops[] = {"EXCLUSIVE", "SET"};
constexpr std::string_view kChangeSourceStops[] = {
    "EXCLUSIVE", "LEFT",   "RIGHT",          "INNER", "JOIN",
    "WHERE",     "COMMIT", "NOJOINOPTIMIZE", "FULL",  "JOINOPTIMIZECOSTS"};

// The single target "*" of an INSERT without a column list: every column in
// table order.
TUpdateField AllColumns(const TSourcePos& at) {
  TUpdateField target;
  target.column = std::make_unique<TExpToken>(TExpKind::Column, TExpOp::None);
  target.column->column_name = "*";
  target.column->text = "*";
  target.column->line = at.line;
  target.column->column = at.column;
  return target;
}

}  // namespace

// INSERT INTO table [[AS] correlation] [EXCLUSIVE] [(columns)]
// VALUES (values) | SELECT ...
void TStatementParser::ParseInsert(TDataQuery& query) {
  parser_.NextToken();
  SetDescription();
  query.type = TStatementType::Insert;
  NeedWord("INTO");
  TSourceTable& target = query.sources.emplace_back();
  target.number = 1;
  target.pos = parser_.TokenPos();
  target.table_name = ParseTableName();
  target.correlation_name = ParseCorrelationName(kInsertStops);
  target.exclusive = parser_.SkipKeyword("EXCLUSIVE");
  ParseInsertTargets(query);
  ParseCommitOptions(query);
}

// The column list, then the values or the SELECT. "(" SELECT ... ")" is taken
// as a parenthesized source query for every column.
void TStatementParser::ParseInsertTargets(TDataQuery& query) {
  const TSourcePos list_pos = parser_.TokenPos();
  const bool open = parser_.SkipSymbol('(');
  const bool nested_select = open && parser_.TokenIsKeyword("SELECT");
  if (open && !nested_select) {
    do {
      query.update_fields.push_back({parser_.ParsePrimary(clause_options::kItem)});
    } while (parser_.SkipSymbol(','));
    parser_.NeedSymbol(')');
  } else {
    query.update_fields.push_back(AllColumns(list_pos));
  }
  if (!nested_select && parser_.SkipKeyword("VALUES")) {
    parser_.NeedSymbol('(');
    do {
      query.update_values.push_back({parser_.ParseCondition(kInsertValueOptions)});
    } while (parser_.SkipSymbol(','));
    parser_.NeedSymbol(')');
  } else if (parser_.TokenIsKeyword("SELECT")) {
    TDataQuery& source = query.AddSubQuery();
    source.is_insert_source = true;
    TQueryScope scope(parser_, source);
    TStatementParser(parser_, verifier_).ParseNestedSelect(source);
    if (nested_select) parser_.NeedSymbol(')');
  } else {
    parser_.RaiseExpected(sql_expected::kValuesOrSelect);
  }
}

// UPDATE table [[AS] correlation] [EXCLUSIVE] SET column = value, ...
// [FROM sources] [WHERE condition] ...
void TStatementParser::ParseUpdate(TDataQuery& query) {
  parser_.NextToken();
  SetDescription();
  query.type = TStatementType::Update;
  ParseSource(query, kUpdateStops, false);
  parser_.ExpectKeyword("SET");
  do {
    parser_.NextToken();
    query.update_fields.push_back({parser_.ParsePrimary(clause_options::kItem)});
    parser_.NeedSymbol('=');
    query.update_values.push_back({parser_.ParseCondition(kUpdateValueOptions)});
  } while (parser_.TokenIsSymbol(','));
  if (parser_.SkipKeyword("FROM")) ParseSources(query, kChangeSourceStops, true);
  ParseDmlTail(query);
}

// DELETE FROM sources [WHERE condition] ...
void TStatementParser::ParseDelete(TDataQuery& query) {
  parser_.NextToken();
  SetDescription();
  query.type = TStatementType::Delete;
  NeedWord("FROM");
  ParseSources(query, kChangeSourceStops, false);
  ParseDmlTail(query);
}

// [WHERE condition] [commit options] [NOJOINOPTIMIZE] [JOINOPTIMIZECOSTS]
void TStatementParser::ParseDmlTail(TDataQuery& query) {
  if (parser_.SkipKeyword("WHERE")) query.where = parser_.ParseCondition(clause_options::kWhere);
  ParseCommitOptions(query);
  query.no_join_optimize = parser_.SkipKeyword("NOJOINOPTIMIZE");
  query.join_optimize_costs = parser_.SkipKeyword("JOINOPTIMIZECOSTS");
}

// COMMIT INTERVAL n [FLUSH] | COMMIT FLUSH
void TStatementParser::ParseCommitOptions(TDataQuery& query) {
  if (!parser_.SkipKeyword("COMMIT")) return;
  TCommitOptions& commit = query.commit.emplace();
  if (parser_.SkipKeyword("INTERVAL")) {
    commit.interval = ParseInteger();
    commit.flush = parser_.SkipKeyword("FLUSH");
  } else if (parser_.SkipKeyword("FLUSH")) {
    commit.flush = true;
  } else {
    parser_.RaiseExpected(sql_expected::kCommitOptions);
  }
}

}  // namespace tessil
