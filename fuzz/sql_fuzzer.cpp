// Feeds arbitrary text to the SQL statement parser. Bad text must raise the
// engine error and nothing else; a statement that prepares must print back
// as text that prepares again and prints the same, with as many parameters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/engine_error.h"
#include "sql/query_statement.h"
#include "sql/sql_text.h"

namespace tessil {
namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void FuzzStatement(std::string_view text) {
  TQueryStatement statement(nullptr);
  try {
    statement.Prepare(text, 1, 1);
  } catch (const ETESSILEngineError&) {
    Check(!statement.Prepared() && statement.Params().empty());
    return;
  }
  const std::string printed = StatementText(*statement.Query());
  TQueryStatement again(nullptr);
  again.Prepare(printed, 1, 1);  // an engine error here is a finding too
  Check(again.Type() == statement.Type());
  Check(again.Params().size() == statement.Params().size());
  Check(StatementText(*again.Query()) == printed);
}

}  // namespace
}  // namespace tessil

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessil::FuzzStatement(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
