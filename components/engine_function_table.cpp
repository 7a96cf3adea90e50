/*
 * Builds the table of custom function declarations once, from the component's function collection,
 * checking each function's name, result type and parameter types. It then answers the evaluator's
 * lookups by name and its calls. Call finds the declaration, turns the call's arguments into
 * parameters, lets the handler fill a variant, and converts that variant to the declared result
 * type. An unknown name or an empty handler yields NULL.
 */
#include "components/engine_function_table.h"

#include <algorithm>

#include "components/custom_function_values.h"
#include "components/field_type_mapping.h"
#include "components/tessil_functions.h"
#include "consts/component_messages.h"
#include "engine/core/engine_error.h"
#include "engine/core/names.h"
#include "expr/function_table.h"

namespace tessil {
namespace {

// Names the parser reads before it looks for a custom function.
bool IsBuiltInName(std::string_view name) {
  // Covers the names in the built-in function table as well as the literals TRUE, FALSE and NULL.
  // Declare rejects any of these, because the parser would resolve such a name before reaching a
  // custom function.
  return FindFunction(name) != nullptr || SameName(name, "TRUE") || SameName(name, "FALSE") ||
         SameName(name, "NULL");
}

TCustomFunctionType DeclaredType(TEngineFieldType type) {
  return {type.data_type, type.sub_type};
}

TCustomFunctionDeclaration Declare(const TTESSILFunction& function) {
  TCustomFunctionDeclaration declaration;
  const std::string& name = function.OwnName();
  // The name is cut to 128 characters before the check, so the cut name is the one checked and
  // found later. Error messages still show the full name.
  declaration.name = name.substr(0, TEngineFunctionTable::kMaxNameLength);
  if (IsBuiltInName(declaration.name)) throw DatabaseError(kFunctionNameBuiltIn, name);
  const std::optional<TEngineFieldType> result = EngineTypeOf(function.ResultType());
  if (!result) throw DatabaseError(kNoFunctionResultType, name);
  declaration.result = DeclaredType(*result);
  const TTESSILFunctionParams& params = function.Params();
  // More than 64 parameters are rejected before any parameter type is examined.
  if (params.Count() > TEngineFunctionTable::kMaxParams) {
    throw DatabaseError(kTooManyFunctionParams, name);
  }
  for (size_t i = 0; i < params.Count(); ++i) {
    const std::optional<TEngineFieldType> type = EngineTypeOf(params[i].DataType());
    if (!type) throw DatabaseError(kFunctionParamTypeMissing, name);
    declaration.params.push_back(DeclaredType(*type));
  }
  return declaration;
}

}  // namespace

TEngineFunctionTable::TEngineFunctionTable(const TTESSILFunctions& functions, THandler handler)
    : handler_(std::move(handler)) {
  // More than 1023 functions are rejected before any is declared. Declare raises on the first bad
  // function, so no table is built.
  if (functions.Count() > kMaxFunctions) throw EDatabaseError(kTooManyFunctions);
  for (size_t i = 0; i < functions.Count(); ++i)
    declarations_.push_back(Declare(functions[i]));
}

const TCustomFunctionDeclaration* TEngineFunctionTable::Find(std::string_view name) const {
  // A linear search using SameName's comparison returns the first declaration whose name matches.
  auto it = std::find_if(declarations_.begin(), declarations_.end(),
                         [name](const TCustomFunctionDeclaration& declaration) {
                           return SameName(declaration.name, name);
                         });
  return it == declarations_.end() ? nullptr : &*it;
}

std::optional<std::vector<uint8_t>> TEngineFunctionTable::Call(const TCustomFunctionCall& call) {
  const TCustomFunctionDeclaration* declaration = Find(call.name);
  if (declaration == nullptr || !handler_) return std::nullopt;
  TParams params;
  AddArgumentParams(call, params);
  TVariant result;  // unassigned until the handler sets it
  // The handler is called with the declaration's possibly shortened name, not the name the call
  // used.
  handler_(declaration->name, params, result);
  // A result the handler left unassigned counts as null here and gives NULL.
  return DeclaredResult(result, declaration->result);
}

}  // namespace tessil
