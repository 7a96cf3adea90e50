// The one-grouped-row shortcuts: with one source table, no WHERE clause and
// a select list of one aggregate, COUNT(*) is the table's record count, and
// MIN or MAX of a column is the first or last value, NULLs aside, of an
// index whose first field is that column. No row is read otherwise.
#pragma once

#include <memory>

#include "expr/exp_token.h"
#include "sql/select_source.h"

namespace tessil {

class TDataQuery;
class TSelectList;

// The shortcut's value for `query`, or null when no shortcut applies.
std::unique_ptr<TExpToken> AggregateShortcut(const TDataQuery& query, const TSelectList& list,
                                             TSelectSources& sources);

}  // namespace tessil
