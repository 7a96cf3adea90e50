/*
 * Cuts a bound WHERE tree into its AND-ed conjuncts and sends each one by the sources its columns
 * read. A conjunct goes to one source's filter, to the join slot of the later of two sources, or
 * to the scan expression. Sources are matched by the address of their cursor. Conjuncts are
 * detached from the old tree and joined again with AndOf, so each part owns a separate tree.
 */
#include "sql/where_split.h"

#include <algorithm>
#include <set>

#include "consts/data_types.h"

namespace tessil {
namespace {

// The set drops duplicates. Columns bound to no listed source are skipped, so such a conjunct
// counts as reading fewer tables.
void CollectSources(const TExpToken& node, const TSelectSources& sources, std::set<int>& found) {
  ForEachColumn(node, [&](const TExpToken& column) {
    const int index = SourceIndexOf(sources, column);
    if (index >= 0) found.insert(index);
  });
}

// Recurses only through AND nodes, so an OR or NOT stays whole as one conjunct. Clearing the
// parent makes each piece a root; AndOf sets a new parent later.
void CutConjuncts(std::unique_ptr<TExpToken> node, std::vector<std::unique_ptr<TExpToken>>& out) {
  if (node->kind == TExpKind::BinaryOp && node->op == TExpOp::And) {
    CutConjuncts(std::move(node->left), out);
    CutConjuncts(std::move(node->right), out);
    return;
  }
  node->parent = nullptr;
  out.push_back(std::move(node));
}

// Both sides must be plain columns, so "a.x = b.y + 1" does not count and goes to the scan.
bool IsColumnComparison(const TExpToken& node) {
  const auto plain = [](const TExpToken* side) { return side != nullptr && IsColumnNode(*side); };
  return (node.kind == TExpKind::BinaryOp || node.kind == TExpKind::CompareOp) &&
         IsComparisonOp(node.op) && plain(node.left.get()) && plain(node.right.get());
}

}  // namespace

int SourceIndexOf(const TSelectSources& sources, const TExpToken& column) {
  // A column not bound to a cursor gives -1.
  const auto* cursor = std::get_if<TDataCursor*>(&column.source);
  if (cursor == nullptr) return -1;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (&sources[i]->Cursor() == *cursor) return int(i);
  }
  return -1;
}

void ForEachColumn(const TExpToken& tree, const std::function<void(const TExpToken&)>& visit) {
  // "*" is skipped because it names no column.
  if (IsColumnNode(tree) && tree.column_name != "*") visit(tree);
  for (const TExpToken* child : {tree.left.get(), tree.right.get()}) {
    if (child != nullptr) ForEachColumn(*child, visit);
  }
  for (const auto& arg : tree.args) {
    if (arg != nullptr) ForEachColumn(*arg, visit);
  }
}

bool HasSubQuery(const TExpToken& tree) {
  if (IsSubQueryNode(tree)) return true;
  for (const TExpToken* child : {tree.left.get(), tree.right.get()}) {
    if (child != nullptr && HasSubQuery(*child)) return true;
  }
  for (const auto& arg : tree.args) {
    if (arg != nullptr && HasSubQuery(*arg)) return true;
  }
  return false;
}

std::unique_ptr<TExpToken> AndOf(std::unique_ptr<TExpToken> left,
                                 std::unique_ptr<TExpToken> right) {
  // A null side passes the other through, so chaining from a null part just takes the first
  // conjunct.
  if (left == nullptr) return right;
  if (right == nullptr) return left;
  auto node = NewNodeAt(*left, TExpKind::BinaryOp, TExpOp::And);
  node->text = "AND";
  node->data_type = kTypeBoolean;
  node->size = 2;
  left->parent = node.get();
  right->parent = node.get();
  node->left = std::move(left);
  node->right = std::move(right);
  return node;
}

TWhereParts SplitWhere(std::unique_ptr<TExpToken> where, const TSelectSources& sources,
                       const std::vector<bool>& outer_targets) {
  TWhereParts parts;
  // Both vectors are sized to the sources even when there is no WHERE clause.
  parts.filters.resize(sources.size());
  parts.joins.resize(sources.size());
  if (where == nullptr) return parts;
  std::vector<std::unique_ptr<TExpToken>> conjuncts;
  CutConjuncts(std::move(where), conjuncts);
  for (auto& conjunct : conjuncts) {
    std::set<int> found;
    CollectSources(*conjunct, sources, found);
    // outer_targets is indexed by source index, so it must have an entry for each source.
    const bool outer =
        std::any_of(found.begin(), found.end(), [&](int i) { return outer_targets[size_t(i)]; });
    if (found.size() <= 1 && !outer && !HasSubQuery(*conjunct)) {
      // A conjunct that reads no source, such as "1 = 1", goes to the first source's filter.
      const size_t target = found.empty() ? 0 : size_t(*found.begin());
      parts.filters[target] = AndOf(std::move(parts.filters[target]), std::move(conjunct));
    } else if (found.size() == 2 && !outer && IsColumnComparison(*conjunct)) {
      // The set is sorted, so rbegin gives the higher index: a comparison of sources 0 and 2 goes
      // to joins[2].
      const size_t later = size_t(*found.rbegin());
      parts.joins[later] = AndOf(std::move(parts.joins[later]), std::move(conjunct));
    } else {
      parts.scan = AndOf(std::move(parts.scan), std::move(conjunct));
    }
  }
  return parts;
}

}  // namespace tessil
