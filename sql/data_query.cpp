/*
 * Makes child queries owned through unique_ptr, with this query as their parent, and looks up a
 * source by number, returning the first match in order or nullptr.
 */
#include "sql/data_query.h"

namespace tessil {

TDataQuery& TDataQuery::AddSubQuery() {
  sub_queries_.push_back(std::make_unique<TDataQuery>(this));
  return *sub_queries_.back();
}

TDataQuery& TDataQuery::AddBranch(TSetOperation operation) {
  branches_.push_back(std::make_unique<TDataQuery>(this));
  TDataQuery& branch = *branches_.back();
  branch.type = TStatementType::Select;
  branch.set_operation = operation;
  return branch;
}

const TSourceTable* TDataQuery::Source(uint32_t number) const {
  for (const TSourceTable& source : sources) {
    if (source.number == number) return &source;
  }
  return nullptr;
}

}  // namespace tessil
