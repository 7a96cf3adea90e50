// The functions that reach outside the expression: CURRENT_GUID, TEXTSEARCH,
// TEXTOCCURS, LASTAUTOINC, IDENT_CURRENT and custom functions (through the
// evaluation host), and the per-row value of the aggregates, which the
// grouping step accumulates.
#include <string>

#include "consts/data_types.h"
#include "engine/core/local_clock.h"
#include "expr/custom_functions.h"
#include "expr/evaluation_host.h"
#include "expr/exp_token.h"
#include "expr/expression_evaluator.h"
#include "expr/functions.h"
#include "expr/node_values.h"
#include "expr/value_conversion.h"

namespace tessil {
namespace {

// A String longer than this, and any BLOB, reaches a custom function as a Memo.
constexpr size_t kLongestPlainString = 512;

void TextSearch(TEvaluator& evaluator, TExpToken& node) {
  TExpToken& words = *node.args[0];
  evaluator.Evaluate(words);
  if (words.is_null) return StoreNull(node);
  TEvaluationHost* host = evaluator.Host();
  const TExpToken& column = *node.args[1];
  if (node.op == TExpOp::TextSearch) {
    return StoreInteger(
        node, host != nullptr && host->TextSearch(evaluator.Record(), column, TextOf(words)));
  }
  StoreInteger(node,
               host == nullptr ? 0 : host->TextOccurs(evaluator.Record(), column, TextOf(words)));
}

// "Param_<n>", or for a column "<table>_<column>_<n>".
std::string ParamName(const TEvaluationHost* host, const TExpToken& arg, size_t number) {
  if (arg.kind != TExpKind::Column) return "Param_" + std::to_string(number);
  const std::string table = host != nullptr ? host->SourceTableName(arg) : arg.table_name;
  return table + "_" + arg.column_name + "_" + std::to_string(number);
}

// One argument into the call: its descriptor, its indicator byte and value.
void AddArgument(TCustomFunctionCall& call, const TEvaluationHost* host, const TExpToken& arg,
                 size_t number) {
  TCustomFunctionParam param{static_cast<uint32_t>(number),
                             ParamName(host, arg, number),
                             arg.data_type,
                             arg.sub_type,
                             arg.size,
                             arg.scale,
                             static_cast<uint32_t>(call.buffer.size())};
  std::string_view value(reinterpret_cast<const char*>(BytesOf(arg).data()), BytesOf(arg).size());
  std::string text;
  if (arg.data_type == kTypeString || arg.data_type == kTypeBlob) {
    text = TextOf(arg);
    if (arg.data_type == kTypeString && arg.sub_type != kSubTypeFixedChar) {
      text.erase(text.find_last_not_of(' ') + 1);
    }
    const bool memo = arg.data_type == kTypeBlob || text.size() > kLongestPlainString;
    param.data_type = memo ? kTypeBlob : kTypeString;
    param.sub_type = memo ? kSubTypeMemo : arg.sub_type;
    value = std::string_view(text.c_str(), text.size() + 1);
  }
  const bool present = !arg.is_null && !(arg.data_type == kTypeString && text.empty());
  param.size = static_cast<uint32_t>(value.size());
  call.buffer.push_back(present ? 1 : 0);
  call.buffer.insert(call.buffer.end(), value.begin(), value.end());
  call.params.push_back(std::move(param));
}

void CallCustom(TEvaluator& evaluator, TExpToken& node) {
  TCustomFunctionCall call;
  call.name = CustomFunctionName(node);
  call.result_type = node.data_type;
  call.result_sub_type = node.sub_type;
  call.result_size = node.size;
  for (size_t i = 0; i < node.args.size(); ++i) {
    evaluator.Evaluate(*node.args[i]);
    AddArgument(call, evaluator.Host(), *node.args[i], i + 1);
  }
  // A function that fails raises: a row must not silently drop out of a
  // WHERE clause, or into a DELETE, because its function could not answer.
  const std::optional<std::vector<uint8_t>> result =
      evaluator.Host() != nullptr ? evaluator.Host()->CallCustomFunction(call)
                                  : CallRegisteredFunction(call);
  if (!result) return StoreNull(node);
  node.Reserve(static_cast<uint32_t>(result->size()));
  CopyBytes(node.Data(), result->data(), result->size());
  node.size = static_cast<uint32_t>(result->size());
  node.is_null = false;
}

// Per row an aggregate holds its argument's value in its own type; COUNT
// holds 1 for a value (or a row, for "*") and NULL for a NULL.
void AggregateValue(TEvaluator& evaluator, TExpToken& node) {
  TExpToken& arg = *node.args[0];
  evaluator.Evaluate(arg);
  if (node.op != TExpOp::Count) return AssignValue(node, arg);
  const bool star = arg.kind == TExpKind::Column && arg.column_name == "*";
  if (!star && arg.is_null) return StoreNull(node);
  StoreInteger(node, 1);
}

}  // namespace

void EvaluateSystemFunction(TEvaluator& evaluator, TExpToken& node) {
  switch (node.op) {
    case TExpOp::CurrentGuid:
      return StoreText(node, NewGuidText());
    case TExpOp::TextSearch:
    case TExpOp::TextOccurs:
      return TextSearch(evaluator, node);
    case TExpOp::LastAutoInc:
    case TExpOp::IdentCurrent: {
      evaluator.Evaluate(*node.args[0]);
      TEvaluationHost* host = evaluator.Host();
      return StoreInteger(node, host == nullptr ? 0 : host->LastAutoInc(TextOf(*node.args[0])));
    }
    case TExpOp::Custom:
      return CallCustom(evaluator, node);
    case TExpOp::Sum:
    case TExpOp::RunSum:
    case TExpOp::Count:
    case TExpOp::Min:
    case TExpOp::Max:
    case TExpOp::Avg:
    case TExpOp::StdDev:
      return AggregateValue(evaluator, node);
    default:  // the CASE holders, which CASE itself walks
      return;
  }
}

}  // namespace tessil
