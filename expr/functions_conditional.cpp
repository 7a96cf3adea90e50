// The conditional functions and CAST: IF, IFNULL, COALESCE, NULLIF, CASE and
// CAST. Each evaluates only the arguments its choice needs and gives its node
// the chosen value converted to the node's own type (AssignValue), so a value
// that does not convert is NULL.
#include "consts/data_types.h"
#include "expr/comparisons.h"
#include "expr/exp_token.h"
#include "expr/expression_evaluator.h"
#include "expr/functions.h"
#include "expr/node_values.h"
#include "expr/value_conversion.h"

namespace tessil {
namespace {

void AssignEvaluated(TEvaluator& evaluator, TExpToken& node, TExpToken& chosen) {
  evaluator.Evaluate(chosen);
  AssignValue(node, chosen);
}

void Coalesce(TEvaluator& evaluator, TExpToken& node) {
  for (const auto& arg : node.args) {
    evaluator.Evaluate(*arg);
    if (!arg->is_null) return AssignValue(node, *arg);
  }
  StoreNull(node);
}

void NullIf(TEvaluator& evaluator, TExpToken& node) {
  TExpToken& value = *node.args[0];
  TExpToken& other = *node.args[1];
  evaluator.Evaluate(value);
  evaluator.Evaluate(other);
  if (CompareValues(TExpOp::Equal, value, other, evaluator.Locale())) return StoreNull(node);
  AssignValue(node, value);
}

// The first WHEN that holds picks its result; none picks the ELSE result,
// which the results holder keeps last.
void Case(TEvaluator& evaluator, TExpToken& node) {
  const auto& conditions = node.args[0]->args;
  const auto& results = node.args[1]->args;
  for (size_t i = 0; i < conditions.size(); ++i) {
    evaluator.Evaluate(*conditions[i]);
    if (IsTrue(*conditions[i])) return AssignEvaluated(evaluator, node, *results[i]);
  }
  AssignEvaluated(evaluator, node, *results.back());
}

}  // namespace

void EvaluateConditionalFunction(TEvaluator& evaluator, TExpToken& node) {
  const auto& args = node.args;
  switch (node.op) {
    case TExpOp::If:
      evaluator.Evaluate(*args[0]);
      return AssignEvaluated(evaluator, node, *args[IsTrue(*args[0]) ? 1 : 2]);
    case TExpOp::IfNull:
      evaluator.Evaluate(*args[0]);
      return AssignEvaluated(evaluator, node, *args[args[0]->is_null ? 1 : 2]);
    case TExpOp::Coalesce:
      return Coalesce(evaluator, node);
    case TExpOp::NullIf:
      return NullIf(evaluator, node);
    case TExpOp::Case:
      return Case(evaluator, node);
    default:  // CAST; its other arguments are the target type's size and scale
      return AssignEvaluated(evaluator, node, *args[0]);
  }
}

}  // namespace tessil
