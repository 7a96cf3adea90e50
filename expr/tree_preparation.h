// PrepareTree: a copy of a checked tree made ready to be evaluated row after
// row. While copying it
//   1. folds every subtree without a column into a constant holding its value
//      (RAND, CURRENT_GUID and custom functions excepted: each evaluation
//      must call them); a constant that stands opposite a tested value (right
//      of a comparison, a LIKE pattern, an IN or BETWEEN item) takes the
//      value's type when that loses nothing, so that the row's comparison is
//      between equal types; the left side of a comparison is never folded;
//   2. marks comparisons, LIKE, IN and BETWEEN between UPPER (or LOWER) of a
//      column and calls of the same function as case-insensitive;
//   3. turns = and <> with a String constant into a compare node when the
//      comparison is case-insensitive (marked, or by `case_insensitive`) or
//      the constant ends in a run of "*": then only the characters before
//      the run are compared (all of them with `no_partial_compare`), and a
//      constant of "*" alone makes = true and <> false;
//   4. turns LIKE and NOT LIKE with a constant pattern whose only wildcards
//      are a run of "%" at its end into a prefix comparison (= or <> over the
//      characters before the run); a pattern of "%" alone makes LIKE a test
//      for a value that is not NULL (NOT LIKE one for NULL).
// Every node's buffer is allocated here, so evaluating the copy allocates
// only for values larger than 1016 bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "expr/exp_token.h"

namespace tessil {

class TEvaluationHost;

// The prepared copy of `tree`, which the caller owns. Folding evaluates with
// `host` and `locale`; whatever the host raises passes through. Filters pass
// their own `no_partial_compare` and `case_insensitive` options; SQL passes
// true and false.
std::unique_ptr<TExpToken> PrepareTree(const TExpToken& tree, TEvaluationHost* host,
                                       bool no_partial_compare, bool case_insensitive,
                                       uint32_t locale);

}  // namespace tessil
