// Helpers of the SQL tests: preparing a statement and catching the failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/engine_error.h"
#include "sql/query_statement.h"

namespace tessil::test {

struct TStatementFailure {
  uint16_t code = 0;
  std::string detail;
  uint32_t line = 0;
  uint32_t column = 0;
};

// The failure of preparing `text` from line 1, column 1; code 0 when it
// prepared.
inline TStatementFailure PrepareFailure(TQueryStatement& statement, std::string_view text) {
  try {
    statement.Prepare(text, 1, 1);
  } catch (const ETESSILEngineError& error) {
    return {error.ErrorCode(), error.ErrorDetail(), error.ErrorLine(), error.ErrorColumn()};
  }
  return {};
}

}  // namespace tessil::test
