/*
 * Keeps the one process-wide registry pointer in an atomic and answers the parser's and
 * evaluator's questions through it. RegisteredFunctionSignature describes a declared function for
 * parsing, and CallRegisteredFunction runs a call; both give none when no registry is installed or
 * it does not know the name. Result sizes come from DeclaredValueSize, which fixes String, Bytes
 * and VarBytes at their longest form.
 */
#include "expr/custom_functions.h"

#include <atomic>

#include "consts/data_types.h"
#include "engine/core/names.h"
#include "expr/exp_token.h"

namespace tessil {
namespace {

constexpr uint32_t kLongestText = 512;
constexpr uint32_t kGuidSize = 39;

std::atomic<TCustomFunctionRegistry*> installed{nullptr};

}  // namespace

void SetCustomFunctionRegistry(TCustomFunctionRegistry* registry) {
  installed.store(registry);
}

TCustomFunctionRegistry* CustomFunctionRegistry() {
  return installed.load();
}

uint32_t DeclaredValueSize(TCustomFunctionType type) {
  switch (type.data_type) {
    case kTypeString:
      return type.sub_type == kSubTypeGuid ? kGuidSize : kLongestText + 1;
    case kTypeBytes:
    case kTypeVarBytes:
      return kLongestText;
    default: {
      const TDataTypeInfo* info = FindDataType(type.data_type);
      // A type code that FindDataType does not know gives size 0 instead of failing.
      return info == nullptr ? 0 : info->stored_size;
    }
  }
}

std::optional<std::vector<uint8_t>> CallRegisteredFunction(const TCustomFunctionCall& call) {
  TCustomFunctionRegistry* registry = CustomFunctionRegistry();
  // Find is checked first, so an unknown name yields NULL instead of reaching the registry's Call.
  if (registry == nullptr || registry->Find(call.name) == nullptr) return std::nullopt;
  return registry->Call(call);
}

std::string TEvaluationHost::SourceTableName(const TExpToken& column) const {
  return column.table_name;
}

std::string_view CustomFunctionName(const TExpToken& node) {
  const std::string_view text = node.text;
  // Takes everything before the first '(' and trims blanks; with no '(' find gives npos, so substr
  // keeps the whole text.
  return TrimBlanks(text.substr(0, text.find('(')));
}

std::optional<TCustomFunctionSignature> RegisteredFunctionSignature(std::string_view name) {
  const TCustomFunctionRegistry* registry = CustomFunctionRegistry();
  const TCustomFunctionDeclaration* declaration =
      registry == nullptr ? nullptr : registry->Find(name);
  if (declaration == nullptr) return std::nullopt;
  // Only a BCD result gets a scale (four decimals), and every other type reports 0; the argument
  // count is the length of the declaration's parameter list.
  return TCustomFunctionSignature{
      declaration->result.data_type, declaration->result.sub_type,
      DeclaredValueSize(declaration->result), static_cast<uint32_t>(declaration->params.size()),
      declaration->result.data_type == kTypeBcd ? kDeclaredBcdScale : uint8_t{0}};
}

}  // namespace tessil
