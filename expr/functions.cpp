/*
 * Sends a function node to the evaluator of its family. For most families, every present argument
 * is evaluated first. The conditional and system families receive their arguments unevaluated and
 * evaluate only the ones they use.
 */
#include "expr/functions.h"

#include "expr/exp_token.h"
#include "expr/expression_evaluator.h"

namespace tessil {
namespace {

using TFamily = void (*)(TEvaluator&, TExpToken&);

struct TFamilyOf {
  TFamily family;
  bool arguments_first;  // evaluate every argument before the family runs
};

bool Within(TExpOp op, TExpOp first, TExpOp last) {
  return op >= first && op <= last;
}

// Listed codes are matched first. Then two ranges rely on contiguous codes: ExtractYear through
// MSecsFromMSecs covers the EXTRACT parts and the millisecond splits, and ACos through Tan covers
// the math functions. Any other code goes to the system family without its arguments being
// evaluated.
TFamilyOf FamilyOf(TExpOp op) {
  using O = TExpOp;
  switch (op) {
    case O::Upper:
    case O::Lower:
    case O::Substring:
    case O::Replace:
    case O::Pos:
    case O::Occurs:
    case O::LTrim:
    case O::RTrim:
    case O::AllTrim:
    case O::Length:
    case O::Left:
    case O::Right:
    case O::Repeat:
    case O::Concat:
      return {EvaluateStringFunction, true};
    case O::Abs:
    case O::Round:
    case O::Truncate:
    case O::Mod:
    case O::Ceiling:
    case O::Floor:
    case O::Sign:
      return {EvaluateNumericFunction, true};
    case O::If:
    case O::IfNull:
    case O::Coalesce:
    case O::NullIf:
    case O::Case:
    case O::Cast:
      return {EvaluateConditionalFunction, false};
    case O::CurrentDate:
    case O::CurrentTime:
    case O::CurrentTimestamp:
      return {EvaluateDateFunction, true};
    default:
      break;
  }
  if (Within(op, O::ExtractYear, O::MSecsFromMSecs)) return {EvaluateDateFunction, true};
  if (Within(op, O::ACos, O::Tan)) return {EvaluateMathFunction, true};
  return {EvaluateSystemFunction, false};
}

}  // namespace

void EvaluateFunction(TEvaluator& evaluator, TExpToken& node) {
  const TFamilyOf family = FamilyOf(node.op);
  if (family.arguments_first) {
    // Null argument slots are skipped.
    for (const auto& arg : node.args) {
      if (arg != nullptr) evaluator.Evaluate(*arg);
    }
  }
  family.family(evaluator, node);
}

}  // namespace tessil
