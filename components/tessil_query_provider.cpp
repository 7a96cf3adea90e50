// The query's provider support: what a resolver asks about the statement
// (its table, its order, its parameters) and how it hands back parameters
// and command texts.
#include <memory>

#include "components/tessil_query.h"
#include "sql/query_statement.h"

namespace tessil {
namespace {

// The current statement parsed without a database; nullptr when it does
// not parse.
std::unique_ptr<TQueryStatement> ParseOnly(const std::string& text) {
  if (text.empty()) return nullptr;
  auto statement = std::make_unique<TQueryStatement>(nullptr);
  try {
    statement->Prepare(text, 1, 1);
  } catch (const std::exception&) {
    return nullptr;
  }
  return statement;
}

// The one table of a plain SELECT; nullptr for joins and sub-selects.
const TDataQuery* SingleTableSelect(const TQueryStatement* statement) {
  if (statement == nullptr || statement->Type() != TStatementType::Select) return nullptr;
  const TDataQuery* query = statement->Query();
  return query->sources.size() == 1 ? query : nullptr;
}

}  // namespace

std::string TTESSILQuery::PSGetTableName() const {
  const std::unique_ptr<TQueryStatement> statement = ParseOnly(statement_text_);
  const TDataQuery* query = SingleTableSelect(statement.get());
  return query != nullptr ? query->sources.front().table_name : std::string();
}

std::string TTESSILQuery::PSGetDefaultOrder() const {
  const std::unique_ptr<TQueryStatement> statement = ParseOnly(statement_text_);
  const TDataQuery* query = SingleTableSelect(statement.get());
  if (query == nullptr) return {};
  std::string order;
  for (const TOrderByField& field : query->order_by) {
    if (!order.empty()) order += ';';
    order += field.expression->text;
  }
  return order;
}

TParams TTESSILQuery::PSGetParams() const {
  TTESSILParams copy;
  copy.Assign(params_);
  return copy;
}

void TTESSILQuery::PSSetParams(const TParams& params) {
  if (params.Count() > 0) SetParams(params);
  Close();
}

void TTESSILQuery::PSSetCommandText(const std::string& text) {
  if (!text.empty()) sql_.SetText(text);
}

}  // namespace tessil
