// Questions about the shape of an expression tree that tree preparation and
// the optimizers ask.
#pragma once

namespace tessil {

class TExpToken;

// Whether the tree holds a column node anywhere (a sub-query counts as one).
bool HasColumn(const TExpToken* tree);
// UPPER or LOWER.
bool IsCaseFunction(const TExpToken& node);
// UPPER or LOWER of exactly one column node.
bool IsCaseFunctionOfColumn(const TExpToken& node);

}  // namespace tessil
