// Helpers of the SQL tests: preparing a statement and catching the failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/engine_error.h"
#include "sql/query_statement.h"
#include "tests/expr/expr_test_util.h"

namespace tessil::test {

// The failure of preparing `text` from line 1, column 1; code 0 when it
// prepared.
inline TParseFailure PrepareFailure(TQueryStatement& statement, std::string_view text) {
  try {
    statement.Prepare(text, 1, 1);
  } catch (const ETESSILEngineError& error) {
    return {error.ErrorCode(), error.ErrorDetail(), error.ErrorLine(), error.ErrorColumn()};
  }
  return {};
}

}  // namespace tessil::test
