// TSelectList: the select list of one SELECT made ready to run. It expands
// "*" and "name.*" into the columns of the sources, checks and binds each
// column expression, gives every column its result name and its field in a
// result table, and records what kind of query the list makes (aggregates,
// plain columns, expressions).
//
// Checks raise TESSIL_SQLPARSE at the offending item, with the messages of
// the select list: "Invalid column expression", "Maximum field size (512)
// exceeded for column expression ...", "Invalid nesting of aggregate
// functions", "Invalid use of non-aggregated column in expression", "Invalid
// use of aggregate function(s), the necessary GROUP BY clause is missing",
// "Maximum number of columns (1024) exceeded".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/field_definition.h"
#include "expr/exp_token.h"
#include "sql/select_source.h"

namespace tessil {

class TDataQuery;
class TExpressionVerifier;

// One column of the result.
struct TOutputColumn {
  std::unique_ptr<TExpToken> expression;  // checked and bound to the sources
  std::string text;                       // the expression's source text
  std::string name;                       // the result name
  TFieldDefinition field;                 // its field in a result table
  // A plain column reference: its source and 1-based field position.
  TSelectSource* source = nullptr;
  uint16_t source_field = 0;
  bool has_aggregate = false;
};

class TSelectList {
 public:
  TSelectList(TDataQuery& query, TSelectSources& sources, TExpressionVerifier& verifier);

  std::vector<TOutputColumn>& Columns() { return columns_; }
  const std::vector<TOutputColumn>& Columns() const { return columns_; }
  bool HasAggregates() const { return has_aggregates_; }
  // Every column is a plain column reference.
  bool AllPlain() const;
  bool HasBlobColumn() const;

  // The fields of a result table for these columns, numbered from 1.
  std::vector<TFieldDefinition> ResultFields() const;

 private:
  void Expand();
  void ExpandStar(const TExpToken& star, const std::string& text);
  void AddSourceColumns(TSelectSource& source);
  void AddColumn(std::unique_ptr<TExpToken> expression, const std::string& text,
                 const TExpToken* alias);
  // Raises the aggregate messages; true when the column holds an aggregate.
  bool CheckAggregates(const TOutputColumn& column) const;
  void CheckGrouping();
  std::string BaseName(const TOutputColumn& column, const TExpToken* alias) const;
  std::string UniqueName(const std::string& base) const;
  TFieldDefinition FieldOf(const TOutputColumn& column) const;

  TDataQuery& query_;
  TSelectSources& sources_;
  TExpressionVerifier& verifier_;
  std::vector<TOutputColumn> columns_;
  bool has_aggregates_ = false;
};

// Whether `op` is one of the aggregate functions.
bool IsAggregateOp(TExpOp op);

}  // namespace tessil
