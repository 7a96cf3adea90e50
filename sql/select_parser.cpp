// SELECT: the select list, INTO, FROM, WHERE, GROUP BY, HAVING, ORDER BY, the
// tail options and the set operations that join further SELECTs.
#include <cstdint>
#include <iterator>

#include "consts/data_types.h"
#include "expr/node_values.h"
#include "sql/clause_options.h"
#include "sql/statement_parser.h"

namespace tessil {

namespace {

using enum TParseOption;

constexpr TParseOptions kColumnOptions{poAggregates, poStar, poExtended, poQualified};
constexpr TParseOptions kHavingOptions{poAggregates, poQualified};

// The words after a source that are not its bare correlation name. FULL and
// JOINOPTIMIZECOSTS are here too, so that they reach the clauses that read
// them instead of naming the table.
constexpr std::string_view kSelectStops[] = {
    "EXCLUSIVE", "LEFT",      "RIGHT",  "INNER",          "JOIN",
    "WHERE",     "ORDER",     "GROUP",  "HAVING",         "TOP",
    "RANGE",     "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "JOINOPTIMIZECOSTS",
    "UNION",     "INTERSECT", "EXCEPT", "FULL",           "COMMIT"};
// COMMIT only stops a bare correlation name in the SELECT of an INSERT.
constexpr size_t kSelectStopsWithoutCommit = std::size(kSelectStops) - 1;

}  // namespace

TStatementParser::TWords TStatementParser::SelectStopWords(const TDataQuery& query) {
  const size_t count = query.is_insert_source ? std::size(kSelectStops) : kSelectStopsWithoutCommit;
  return TWords(kSelectStops, count);
}

// [ "(" ] SELECT ... [ ")" ] with its set operations.
void TStatementParser::ParseSelect(TDataQuery& query, bool top_level) {
  const bool parenthesized = top_level && parser_.SkipSymbol('(');
  const size_t select_start = parser_.TokenPos().offset;
  NeedWord("SELECT");
  SetDescription(select_start);
  query.type = TStatementType::Select;
  if (parser_.TokenIsSymbol('@')) {
    parser_.NextToken();
    parser_.NeedSymbol('@');
    NeedWord("IDENTITY");
    query.last_identity = true;
  } else {
    ParseSelectBody(query, false);
  }
  if (parenthesized) parser_.NeedSymbol(')');
  if (!query.last_identity) ParseSetOperations(query);
}

void TStatementParser::ParseSelectBody(TDataQuery& query, bool branch) {
  ParseSelectList(query);
  if (parser_.TokenIsKeyword("INTO")) {
    if (query.Parent() != nullptr) parser_.RaiseInvalid();
    parser_.NextToken();
    query.into_table = ParseTableName();
  }
  NeedWord("FROM");
  ParseSources(query, SelectStopWords(query), false);
  if (parser_.SkipKeyword("WHERE")) query.where = parser_.ParseCondition(clause_options::kWhere);
  if (parser_.SkipKeyword("GROUP")) {
    parser_.ExpectKeyword("BY");
    do {
      parser_.NextToken();
      query.group_by.push_back({parser_.ParsePrimary(clause_options::kItem)});
    } while (parser_.TokenIsSymbol(','));
  }
  if (parser_.SkipKeyword("HAVING")) query.having = parser_.ParseCondition(kHavingOptions);
  if (!branch) ParseOrderBy(query);
  ParseTailOptions(query);
}

// [ALL] [DISTINCT] column [[AS] alias], ...
void TStatementParser::ParseSelectList(TDataQuery& query) {
  parser_.SkipKeyword("ALL");
  query.distinct = parser_.SkipKeyword("DISTINCT");
  do {
    TResultField& column = query.columns.emplace_back();
    parser_.MarkClause();
    column.expression = parser_.ParseCondition(kColumnOptions);
    column.text = parser_.ClauseText();
    if (parser_.SkipKeyword("AS") || (parser_.TokenIsName() && !TokenIsOneOf({"INTO", "FROM"}))) {
      column.alias = parser_.ParsePrimary(clause_options::kItem);
    }
  } while (parser_.SkipSymbol(','));
}

void TStatementParser::ParseOrderBy(TDataQuery& query) {
  if (!parser_.SkipKeyword("ORDER")) return;
  parser_.ExpectKeyword("BY");
  do {
    parser_.NextToken();
    TOrderByField& item = query.order_by.emplace_back();
    item.expression = parser_.ParsePrimary(clause_options::kItem);
    item.descending = ParseDescending();
  } while (parser_.TokenIsSymbol(','));
  query.order_no_case = parser_.SkipKeyword("NOCASE");
}

// TOP n, LOCALE, ENCRYPTED WITH, NOJOINOPTIMIZE, JOINOPTIMIZECOSTS, in order.
void TStatementParser::ParseTailOptions(TDataQuery& query) {
  if (parser_.SkipKeyword("TOP")) query.top = ParseInteger();
  if (parser_.SkipKeyword("LOCALE")) query.locale = ParseLocale();
  if (parser_.SkipKeyword("ENCRYPTED")) {
    NeedWord("WITH");
    query.password = ParseStringLiteral("String");
  }
  if (parser_.SkipKeyword("NOJOINOPTIMIZE")) query.no_join_optimize = true;
  if (parser_.SkipKeyword("JOINOPTIMIZECOSTS")) query.join_optimize_costs = true;
}

// UNION, INTERSECT or EXCEPT [ALL | DISTINCT] SELECT ..., repeated; then the
// ORDER BY and tail options of the whole result.
void TStatementParser::ParseSetOperations(TDataQuery& query) {
  while (TokenIsOneOf({"UNION", "INTERSECT", "EXCEPT"})) {
    if (!query.order_by.empty()) parser_.RaiseInvalid();
    auto operation = parser_.TokenIsKeyword("UNION")       ? TSetOperation::Union
                     : parser_.TokenIsKeyword("INTERSECT") ? TSetOperation::Intersect
                                                           : TSetOperation::Except;
    parser_.NextToken();
    if (parser_.SkipKeyword("ALL")) {
      operation = static_cast<TSetOperation>(static_cast<uint8_t>(operation) + 1);
    } else {
      parser_.SkipKeyword("DISTINCT");
    }
    TDataQuery& branch = query.AddBranch(operation);
    branch.is_insert_source = query.is_insert_source;
    const size_t branch_start = parser_.TokenPos().offset;
    NeedWord("SELECT");
    TQueryScope scope(parser_, branch);
    ParseSelectBody(branch, true);
    branch.text = std::string(parser_.SourceText(branch_start, parser_.PreviousEnd()));
  }
  if (query.Branches().empty()) return;
  ParseOrderBy(query);
  ParseTailOptions(query);
}

namespace {

// The ORDER BY 1 (case-sensitive, on the first column) of a sub-query that
// gives none.
TOrderByField FirstColumnOrder() {
  TOrderByField item;
  item.expression = std::make_unique<TExpToken>(TExpKind::Constant, TExpOp::None);
  item.expression->text = "1";
  item.expression->data_type = kTypeInteger;
  StoreInteger(*item.expression, 1);
  return item;
}

}  // namespace

void TStatementParser::ParseNestedSelect(TDataQuery& query) {
  const TParseErrorContext outer = parser_.ErrorContext();
  statement_start_ = parser_.TokenPos().offset;
  ParseSelect(query, false);
  query.text = std::string(parser_.SourceText(statement_start_, parser_.PreviousEnd()));
  if (query.is_sub_query && query.order_by.empty()) {
    query.order_by.push_back(FirstColumnOrder());
    query.order_implicit = true;
  }
  verifier_.SetErrorContext(outer);
  parser_.SetErrorContext(outer);
}

}  // namespace tessil
