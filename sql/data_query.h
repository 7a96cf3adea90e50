// TDataQuery: one parsed SELECT, INSERT, UPDATE, DELETE or DDL statement, or
// one sub-query or set-operation branch of one.
//
// Ownership: a query owns its parts, their expression trees and its child
// queries (the sub-queries of IN (SELECT ...) and of INSERT ... SELECT, and
// the branches of UNION, INTERSECT and EXCEPT); `parent` is a plain link.
// Expression nodes refer to the query that was current when they were made.
//
// The parser fills a query once; planning and execution read the parts and
// add their own state later.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/ddl_parts.h"
#include "sql/query_parts.h"
#include "sql/statement_types.h"

namespace tessil {

class TDataQuery {
 public:
  explicit TDataQuery(TDataQuery* parent = nullptr) : parent_(parent) {}
  TDataQuery(const TDataQuery&) = delete;
  TDataQuery& operator=(const TDataQuery&) = delete;

  TDataQuery* Parent() const { return parent_; }
  // A new child query: a sub-query or the SELECT of an INSERT.
  TDataQuery& AddSubQuery();
  // A new branch joined by `operation`; it is never live.
  TDataQuery& AddBranch(TSetOperation operation);
  const std::vector<std::unique_ptr<TDataQuery>>& SubQueries() const { return sub_queries_; }
  const std::vector<std::unique_ptr<TDataQuery>>& Branches() const { return branches_; }
  // The source numbered `number`, or nullptr.
  const TSourceTable* Source(uint32_t number) const;

  TStatementType type = TStatementType::Unknown;
  TSetOperation set_operation = TSetOperation::None;  // of a branch
  bool is_sub_query = false;                          // inside IN (...)
  bool is_insert_source = false;                      // the SELECT of an INSERT
  std::string text;                                   // the statement's source text

  // --- result -----------------------------------------------------------------
  bool live_requested = false;
  std::optional<uint32_t> row_limit;
  bool last_identity = false;  // SELECT @@IDENTITY

  // --- SELECT -----------------------------------------------------------------
  bool distinct = false;
  std::vector<TResultField> columns;
  std::vector<TSourceTable> sources;
  std::vector<TJoinExpression> joins;
  std::unique_ptr<TExpToken> where;
  std::vector<TGroupByField> group_by;
  std::unique_ptr<TExpToken> having;
  std::vector<TOrderByField> order_by;
  bool order_no_case = false;
  // An ORDER BY 1 that a sub-query got because it had none.
  bool order_implicit = false;
  std::string into_table;
  std::optional<uint32_t> top;
  std::optional<TLocaleOption> locale;
  std::optional<std::string> password;  // ENCRYPTED WITH
  bool no_join_optimize = false;
  bool join_optimize_costs = false;

  // --- INSERT, UPDATE, DELETE -------------------------------------------------
  std::vector<TUpdateField> update_fields;
  std::vector<TUpdateValue> update_values;
  std::optional<TCommitOptions> commit;

  // --- DDL and maintenance ----------------------------------------------------
  TTableStatement table;
  std::vector<TCreateField> fields;
  std::vector<TCreateIndex> indexes;  // the primary key; CREATE INDEX's index
  std::vector<TAlterAction> actions;
  TTableOptions table_options;
  TTransactionStatement transaction;

 private:
  TDataQuery* parent_;
  std::vector<std::unique_ptr<TDataQuery>> sub_queries_;
  std::vector<std::unique_ptr<TDataQuery>> branches_;
};

}  // namespace tessil
