// The custom functions a program adds to the expression language. The
// parser reads their calls, the checker tests their arguments and the
// evaluator computes them through the one registry installed for the
// process: the engine component installs its function table when the
// engine starts and removes it when the engine stops. Without a registry
// there are no custom functions.
//
// The registry is installed and removed only while nothing parses or
// evaluates expressions (the engine is inactive then); in between it is
// read from any thread and must answer Find without changing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/evaluation_host.h"
#include "expr/expression_owner.h"

namespace tessil {

class TExpToken;

// An engine type and sub-type, as a declaration names them.
struct TCustomFunctionType {
  uint8_t data_type = 0;
  uint8_t sub_type = 0;
};

struct TCustomFunctionDeclaration {
  std::string name;
  TCustomFunctionType result;
  std::vector<TCustomFunctionType> params;
};

class TCustomFunctionRegistry {
 public:
  virtual ~TCustomFunctionRegistry() = default;

  // The function named `name` (ignoring case), or nullptr.
  virtual const TCustomFunctionDeclaration* Find(std::string_view name) const = 0;
  // Computes `call`: its result in the record format of the call's result
  // type, or none for NULL. What it raises reaches the evaluator's caller.
  virtual std::optional<std::vector<uint8_t>> Call(const TCustomFunctionCall& call) = 0;
};

// Installs `registry` for the process; nullptr removes it.
void SetCustomFunctionRegistry(TCustomFunctionRegistry* registry);
// The installed registry, or nullptr.
TCustomFunctionRegistry* CustomFunctionRegistry();

// The size a value of the declared type takes: the longest String (512
// characters and a NUL), Bytes and VarBytes of 512, a GUID's 39, the fixed
// sizes of the other types.
uint32_t DeclaredValueSize(TCustomFunctionType type);

// A declared BCD value keeps four decimals.
inline constexpr uint8_t kDeclaredBcdScale = 4;

// The function name of a custom function call node.
std::string_view CustomFunctionName(const TExpToken& node);

// What the parser needs of the registered function `name`; none when there
// is no such function.
std::optional<TCustomFunctionSignature> RegisteredFunctionSignature(std::string_view name);

}  // namespace tessil
