// Evaluation of a checked expression tree against a record: every node
// computes its value into its own buffer, children before parents, and the
// root then holds the result. Failures of the language's operators and
// functions (NULL operands, division by zero, overflow, values that do not
// convert) give NULL and evaluation goes on; only the host's hooks and a
// column without a host raise.
//
// The evaluation of one tree allocates nothing once every node's buffer has
// grown to its largest value, so a prepared tree (tree_preparation.h) is
// evaluated row after row without allocating.
#pragma once

#include <cstdint>

#include "expr/exp_token.h"

namespace tessil {

class TEvaluationHost;

// The state of one evaluation, handed to the function families.
class TEvaluator {
 public:
  TEvaluator(const void* record, TEvaluationHost* host, uint32_t locale)
      : record_(record), host_(host), locale_(locale) {}

  // Evaluates `node` and its operands.
  void Evaluate(TExpToken& node);

  const void* Record() const { return record_; }
  // Null when the caller gave no host.
  TEvaluationHost* Host() const { return host_; }
  uint32_t Locale() const { return locale_; }

 private:
  void EvaluateUnary(TExpToken& node);
  void EvaluateLogical(TExpToken& node);
  void EvaluateBinary(TExpToken& node);
  void EvaluateExtended(TExpToken& node);
  bool EvaluateLike(TExpToken& node);
  bool EvaluateIn(TExpToken& node);
  bool EvaluateBetween(TExpToken& node);
  void LoadColumn(TExpToken& node);

  const void* record_;
  TEvaluationHost* host_;
  uint32_t locale_;
};

// Evaluates `tree` for `record`; the root then holds the result. Requires a
// tree passed by TExpressionVerifier (or made by PrepareTree). Raises
// TESSIL_SQLPARSE ("Internal error: Column "x" specified illegally") for a
// column or sub-query when `host` is null, and whatever the host raises.
void Evaluate(TExpToken& tree, const void* record, TEvaluationHost* host, uint32_t locale);

}  // namespace tessil
