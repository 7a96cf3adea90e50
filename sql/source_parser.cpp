// FROM: the source tables of SELECT, UPDATE and DELETE with their joins.
#include "consts/sql_messages.h"
#include "engine/core/names.h"
#include "sql/statement_parser.h"

namespace tessil {

namespace {

using enum TParseOption;

constexpr TParseOptions kJoinOptions{poExtended, poParams, poQualified};
constexpr std::string_view kJoinedTableStops[] = {"EXCLUSIVE", "ON"};

}  // namespace

// Any number of "(" may open before a source; as many ")" close after its
// joins.
void TStatementParser::ParseSources(TDataQuery& query, TWords stop_words, bool update_target) {
  bool first = true;
  do {
    uint32_t open = 0;
    while (parser_.SkipSymbol('('))
      ++open;
    ParseSource(query, stop_words, update_target && first);
    ParseJoins(query);
    for (; open > 0; --open)
      parser_.NeedSymbol(')');
    first = false;
  } while (parser_.SkipSymbol(','));
}

// table [[AS] correlation] [EXCLUSIVE]
void TStatementParser::ParseSource(TDataQuery& query, TWords stop_words, bool update_target) {
  TSourceTable source;
  source.pos = parser_.TokenPos();
  source.table_name = ParseTableName();
  source.correlation_name = ParseCorrelationName(stop_words);
  source.exclusive = parser_.SkipKeyword("EXCLUSIVE");
  if (update_target) {
    CheckUpdateTarget(query, source);
    return;
  }
  source.number = static_cast<uint32_t>(query.sources.size() + 1);
  query.sources.push_back(std::move(source));
}

// JOIN, INNER JOIN, LEFT [OUTER] JOIN or RIGHT [OUTER] JOIN, each with its
// table and ON condition.
void TStatementParser::ParseJoins(TDataQuery& query) {
  while (true) {
    if (parser_.TokenIsKeyword("FULL")) parser_.RaiseInvalid();
    TJoinType type = TJoinType::Inner;
    if (parser_.TokenIsKeyword("LEFT") || parser_.TokenIsKeyword("RIGHT")) {
      type = parser_.TokenIsKeyword("LEFT") ? TJoinType::LeftOuter : TJoinType::RightOuter;
      parser_.NextToken();
      parser_.SkipKeyword("OUTER");
      parser_.ExpectKeyword("JOIN");
    } else if (parser_.SkipKeyword("INNER")) {
      parser_.ExpectKeyword("JOIN");
    } else if (!parser_.TokenIsKeyword("JOIN")) {
      return;
    }
    parser_.NextToken();
    ParseSource(query, kJoinedTableStops, false);
    NeedWord("ON");
    TJoinExpression& join = query.joins.emplace_back();
    join.type = type;
    join.source_number = static_cast<uint32_t>(query.sources.size());
    join.condition = parser_.ParseCondition(kJoinOptions);
  }
}

// The first source of UPDATE ... FROM names the updated table again, with its
// correlation name when the UPDATE gave one; a name given only here is taken.
void TStatementParser::CheckUpdateTarget(TDataQuery& query, const TSourceTable& source) const {
  TSourceTable& target = query.sources.front();
  if (!SameName(source.table_name, target.table_name)) {
    parser_.RaiseAt("Expected " + std::string(sql_expected::kUpdateTableName) +
                        " but instead found " + source.table_name,
                    source.pos);
  }
  if (!target.correlation_name.empty() &&
      !SameName(source.correlation_name, target.correlation_name)) {
    parser_.RaiseAt("Expected " + std::string(sql_expected::kUpdateCorrelationName) +
                        " but instead found " + source.ReferenceName(),
                    source.pos);
  }
  if (target.correlation_name.empty()) target.correlation_name = source.correlation_name;
  target.exclusive = target.exclusive || source.exclusive;
}

}  // namespace tessil
