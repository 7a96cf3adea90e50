// The values a custom SQL function exchanges with its OnCustomFunction
// handler: the call's arguments (engine record format, with the
// descriptions the evaluator built) as parameters with field types and
// variants, and the handler's variant result back in the record format of
// the declared result type.
//
// Dates and times travel as the numbers their fields hold: a Date as its day
// number, a Time as milliseconds of the day, a Timestamp as milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "expr/custom_functions.h"
#include "expr/evaluation_host.h"
#include "framework/params.h"

namespace tessil {

// One parameter per argument of `call`, in order, named as the argument's
// description; null for an argument without a value.
void AddArgumentParams(const TCustomFunctionCall& call, TParams& params);

// The handler's `result` as a value of the `declared` type: none (NULL) for
// an unassigned or null result, a result that does not convert, and any
// result but text or bytes for a BLOB.
std::optional<std::vector<uint8_t>> DeclaredResult(const TVariant& result,
                                                   TCustomFunctionType declared);

}  // namespace tessil
