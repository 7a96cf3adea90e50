// Printing an expression tree back as text, for the plan report and for the
// names of aggregate columns.
#pragma once

#include <string>

namespace tessil {

class TExpToken;

// The text of `tree` (empty for a null tree): operators between their
// operands with single blanks, functions as name(arguments), columns and
// constants as written. Operands are put in parentheses where the text would
// otherwise parse into another tree, so that a parsed tree printed and
// parsed again gives the same tree.
std::string TreeText(const TExpToken* tree);

}  // namespace tessil
