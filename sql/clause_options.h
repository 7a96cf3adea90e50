// The expression options of the clauses that more than one statement has.
#pragma once

#include "expr/parse_options.h"

namespace tessil::clause_options {

using enum TParseOption;

// WHERE of SELECT, UPDATE and DELETE: sub-queries are allowed here only.
inline constexpr TParseOptions kWhere{poExtended, poParams, poQualified, poSubQuery};
// A column name or number (GROUP BY, ORDER BY), an alias, an UPDATE target.
inline constexpr TParseOptions kItem{poQualified};

}  // namespace tessil::clause_options
