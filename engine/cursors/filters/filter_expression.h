// The condition tree of a filter text: parsed, type-checked against the
// cursor's fields (column nodes carry 1-based positions), comparisons with
// the column on the right turned round, and prepared for evaluation with
// the filter's options (constants folded, case-insensitive and partial
// String comparisons marked).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/cursors/filters/filter.h"
#include "engine/storage/field_definition.h"
#include "expr/exp_token.h"

namespace tessil {

class TDataCursor;

// Raises 10051 (TESSIL_INVALIDFILTER) with the parser's or checker's
// message, line and column, or "filter expression must be a boolean
// expression", naming `table`.
std::unique_ptr<TExpToken> PrepareFilterExpression(std::string_view text, TDataCursor& cursor,
                                                   std::string_view table,
                                                   const TFilterOptions& options, uint32_t locale);

// Turns every comparison whose left side holds no column and whose right
// side does round, mirroring its operator (a < b becomes b > a).
void PutColumnsLeft(TExpToken& node);

}  // namespace tessil
