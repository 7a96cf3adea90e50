// TEngineFunctionTable: the engine's table of custom SQL functions, built
// from the engine component's Functions collection when the engine starts
// and installed as the expression language's function registry until it
// stops. A call of one of its functions goes to the engine component's
// OnCustomFunction handler with the arguments as parameters.
//
// The table does not change once built, so any thread may look functions
// up in it while the engine runs; the handler is called on the thread that
// evaluates the expression.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/custom_functions.h"
#include "framework/params.h"
#include "framework/variant.h"

namespace tessil {

class TTESSILFunctions;

class TEngineFunctionTable : public TCustomFunctionRegistry {
 public:
  // Computes one call: the function's name, its arguments, the result.
  using THandler = std::function<void(const std::string& name, TParams& params, TVariant& result)>;

  static constexpr size_t kMaxFunctions = 1023;
  static constexpr size_t kMaxParams = 64;
  static constexpr size_t kMaxNameLength = 128;

  // Raises EDatabaseError: "No function result type for function '%s'",
  // "Function parameter data type missing for function '%s'", "Function
  // name '%s' is already the name of a built-in function or keyword", and
  // the two limits above. An empty `handler` makes every call NULL.
  TEngineFunctionTable(const TTESSILFunctions& functions, THandler handler);

  const TCustomFunctionDeclaration* Find(std::string_view name) const override;
  // Whatever the handler raises reaches the caller.
  std::optional<std::vector<uint8_t>> Call(const TCustomFunctionCall& call) override;

 private:
  std::vector<TCustomFunctionDeclaration> declarations_;
  THandler handler_;
};

}  // namespace tessil
