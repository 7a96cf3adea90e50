// TWhereSplit: the WHERE clause of a SELECT taken apart by the tables its
// conditions read. The checked tree's AND chain is cut into its conjuncts;
// each goes to
//   - the filter of its one table, when it reads one table (or none: then
//     the first) and holds no sub-query, and that table is not the target
//     of an outer join: the table's cursor answers it from its indexes;
//   - the join of two tables, when it compares a column of one with a
//     column of another and neither is joined by an outer join;
//   - the scan expression, checked on every complete candidate row,
//     otherwise (several tables, sub-queries, outer-join targets).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "expr/exp_token.h"
#include "sql/select_source.h"

namespace tessil {

struct TWhereParts {
  // One entry per source, in source order; null where nothing applies.
  std::vector<std::unique_ptr<TExpToken>> filters;
  // Column comparisons between two sources, by the later source's place.
  std::vector<std::unique_ptr<TExpToken>> joins;
  std::unique_ptr<TExpToken> scan;
};

// A column node (COUNT's "*" included), not an IN (SELECT ...): the parser
// gives a sub-query's node the sub-query and no column name.
inline bool IsColumnNode(const TExpToken& node) {
  return node.kind == TExpKind::Column && !node.column_name.empty();
}
inline bool IsSubQueryNode(const TExpToken& node) {
  return node.kind == TExpKind::Column && node.column_name.empty() && node.query != nullptr;
}

// The index in `sources` of the source `column` is bound to; -1 for none.
int SourceIndexOf(const TSelectSources& sources, const TExpToken& column);

// Calls `visit` for every column node of the tree (sub-queries aside).
void ForEachColumn(const TExpToken& tree, const std::function<void(const TExpToken&)>& visit);

// Whether the tree holds an IN (SELECT ...).
bool HasSubQuery(const TExpToken& tree);

// Splits `where` (checked and bound; may be null). `outer_targets[i]` tells
// whether source i is the target of an outer join.
TWhereParts SplitWhere(std::unique_ptr<TExpToken> where, const TSelectSources& sources,
                       const std::vector<bool>& outer_targets);

// `left` AND `right`, either of which may be null.
std::unique_ptr<TExpToken> AndOf(std::unique_ptr<TExpToken> left, std::unique_ptr<TExpToken> right);

}  // namespace tessil
