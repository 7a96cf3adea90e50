/*
 * Decides whether one node has exactly the children its kind and operation require; the children's
 * own shapes are not examined. Operators use only left and right, with NOT and the signs taking
 * left alone. Extended operators and functions use only the argument list, and its count is
 * checked per operation, through the function table for ordinary functions. A kind code outside
 * the known kinds passes only as the old peers' leaf.
 */
#include "expr/tree_shape.h"

#include "expr/exp_token.h"
#include "expr/function_table.h"

namespace tessil {
namespace {

// The node kind that old peers send for their kind 6; it has no operands.
constexpr uint8_t kOldPeerLeafKind = 7;

bool HasOperands(const TExpToken& node, bool left, bool right) {
  // The match is exact: an unexpected child fails just as a missing one does.
  return (node.left != nullptr) == left && (node.right != nullptr) == right;
}

bool IsBinaryOperator(TExpOp op) {
  switch (op) {
    case TExpOp::Equal:
    case TExpOp::NotEqual:
    case TExpOp::Greater:
    case TExpOp::Less:
    case TExpOp::GreaterEqual:
    case TExpOp::LessEqual:
    case TExpOp::And:
    case TExpOp::Or:
    case TExpOp::Add:
    case TExpOp::Subtract:
    case TExpOp::Multiply:
    case TExpOp::Divide:
    case TExpOp::Mod:
      return true;
    default:
      return false;
  }
}

bool HasExtendedArguments(const TExpToken& node) {
  const size_t count = node.args.size();
  switch (node.op) {
    case TExpOp::Like:
    case TExpOp::NotLike:
      // The value and the pattern, plus an optional escape as a third argument.
      return count == 2 || count == 3;
    case TExpOp::In:
    case TExpOp::NotIn:
      // The tested value and at least one list item.
      return count >= 2;
    case TExpOp::InSubQuery:
    case TExpOp::NotInSubQuery:
      return count == 2;
    case TExpOp::Between:
    case TExpOp::NotBetween:
      return count == 3;
    default:
      return false;
  }
}

bool IsHolder(const TExpToken* node, TExpOp op) {
  return node != nullptr && node->kind == TExpKind::Function && node->op == op;
}

// CASE holds its conditions and its results, one result more than conditions.
bool HasCaseArguments(const TExpToken& node) {
  return node.args.size() == 2 && IsHolder(node.args[0].get(), TExpOp::CaseConditions) &&
         IsHolder(node.args[1].get(), TExpOp::CaseResults) &&
         node.args[1]->args.size() == node.args[0]->args.size() + 1;
}

bool HasFunctionArguments(const TExpToken& node) {
  if (node.op == TExpOp::Case) return HasCaseArguments(node);
  if (node.op == TExpOp::Custom || node.op == TExpOp::CaseConditions ||
      node.op == TExpOp::CaseResults) {
    // These accept any number of arguments.
    return true;
  }
  const TFunctionInfo* info = FindFunction(node.op);
  // An operation missing from the function table fails the check.
  if (info == nullptr) return false;
  const TArgCount count = ArgCountOf(*info);
  return node.args.size() >= count.min && node.args.size() <= count.max;
}

}  // namespace

bool HasValidShape(const TExpToken& node) {
  switch (node.kind) {
    case TExpKind::UnaryOp:
      return HasOperands(node, true, false) && node.args.empty() &&
             (node.op == TExpOp::Not || node.op == TExpOp::Negate || node.op == TExpOp::Positive);
    case TExpKind::BinaryOp:
      return HasOperands(node, true, true) && node.args.empty() && IsBinaryOperator(node.op);
    case TExpKind::CompareOp:
      return HasOperands(node, true, true) && node.args.empty() &&
             (node.op == TExpOp::Equal || node.op == TExpOp::NotEqual);
    case TExpKind::ExtendedOp:
      return HasOperands(node, false, false) && HasExtendedArguments(node);
    case TExpKind::Function:
      return HasOperands(node, false, false) && HasFunctionArguments(node);
    case TExpKind::Column:
    case TExpKind::Constant:
      return HasOperands(node, false, false) && node.args.empty();
  }
  // Reached only for a kind value outside the switch's cases. The old peers' leaf code passes only
  // when it has no children.
  return static_cast<uint8_t>(node.kind) == kOldPeerLeafKind && HasOperands(node, false, false) &&
         node.args.empty();
}

}  // namespace tessil
