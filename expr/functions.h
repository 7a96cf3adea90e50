// The built-in functions of the expression language, evaluated by family:
// each family's file computes a function node from its arguments.
//
// Unless a function says otherwise, a NULL first argument gives NULL, and a
// String result that comes out empty is NULL.
#pragma once

namespace tessil {

class TEvaluator;
class TExpToken;

// Evaluates the function node `node` (its arguments as the function needs
// them, then the function).
void EvaluateFunction(TEvaluator& evaluator, TExpToken& node);

// The families; each requires a node of its own codes. The first four get
// their arguments evaluated already; the last two evaluate what they use.
void EvaluateStringFunction(TEvaluator& evaluator, TExpToken& node);
void EvaluateNumericFunction(TEvaluator& evaluator, TExpToken& node);
void EvaluateMathFunction(TEvaluator& evaluator, TExpToken& node);
void EvaluateDateFunction(TEvaluator& evaluator, TExpToken& node);
void EvaluateConditionalFunction(TEvaluator& evaluator, TExpToken& node);
void EvaluateSystemFunction(TEvaluator& evaluator, TExpToken& node);

}  // namespace tessil
