/*
 * Shape tests over TExpToken trees. HasColumn searches left, right and every argument depth first,
 * stopping at the first column node found; the other two tests look only at one node and its
 * direct argument.
 */
#include "expr/tree_predicates.h"

#include "expr/exp_token.h"

namespace tessil {

bool HasColumn(const TExpToken* tree) {
  if (tree == nullptr) return false;
  if (tree->kind == TExpKind::Column) return true;
  if (HasColumn(tree->left.get()) || HasColumn(tree->right.get())) return true;
  for (const auto& arg : tree->args) {
    if (HasColumn(arg.get())) return true;
  }
  return false;
}

bool IsCaseFunction(const TExpToken& node) {
  return node.kind == TExpKind::Function && (node.op == TExpOp::Upper || node.op == TExpOp::Lower);
}

bool IsCaseFunctionOfColumn(const TExpToken& node) {
  return IsCaseFunction(node) && node.args.size() == 1 && node.args[0] != nullptr &&
         node.args[0]->kind == TExpKind::Column;
}

}  // namespace tessil
