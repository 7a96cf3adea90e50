/*
 * Evaluates an expression tree in place for one record: Evaluate dispatches on each node's kind,
 * evaluates the children that node needs and stores its value in the node itself, so the root ends
 * with the result. Column loads and sub-query tests go through the host, and raise when there is
 * none. NOT, AND, OR, comparisons, LIKE, BETWEEN and IN store booleans as integers 1 and 0.
 */
#include "expr/expression_evaluator.h"

#include <limits>
#include <optional>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "expr/arithmetic.h"
#include "expr/comparisons.h"
#include "expr/evaluation_host.h"
#include "expr/functions.h"
#include "expr/like_match.h"
#include "expr/node_values.h"
#include "expr/text_chars.h"

namespace tessil {
namespace {

// The negated forms share the evaluation of their positive form, and EvaluateExtended flips that
// result with this test.
bool IsNegated(TExpOp op) {
  return op == TExpOp::NotLike || op == TExpOp::NotIn || op == TExpOp::NotInSubQuery ||
         op == TExpOp::NotBetween;
}

void StoreBoolean(TExpToken& node, bool value) {
  node.data_type = kTypeBoolean;
  StoreInteger(node, value ? 1 : 0);
}

[[noreturn]] void RaiseUnboundColumn(const TExpToken& node) {
  const std::string detail =
      "Internal error: Column \"" + node.column_name + "\" specified illegally";
  TDataEngine::Instance().RaiseError(TESSIL_SQLPARSE,
                                     {.detail = detail, .line = node.line, .column = node.column});
}

// An overflowing negation gives NULL instead of wrapping: the smallest 64-bit value has no
// positive counterpart, and -value must also fit the node's own integer type.
void Negate(TExpToken& node, const TExpToken& operand) {
  switch (ClassOf(operand.data_type)) {
    case TValueClass::Float:
    case TValueClass::Timestamp:
      return StoreReal(node, -RealOf(operand));
    case TValueClass::Bcd: {
      const std::optional<int64_t> fixed = FixedOf(operand);
      if (!fixed || *fixed == std::numeric_limits<int64_t>::min()) return StoreNull(node);
      return StoreFixed(node, -*fixed);
    }
    default: {
      const int64_t value = IntegerOf(operand);
      if (value == std::numeric_limits<int64_t>::min() || !FitsInteger(node.data_type, -value))
        return StoreNull(node);
      return StoreInteger(node, -value);
    }
  }
}

}  // namespace

void TEvaluator::Evaluate(TExpToken& node) {
  // Every node's buffer holds at least kMinDataCapacity before a value is stored in it.
  if (node.Capacity() < kMinDataCapacity) node.Reserve(kMinDataCapacity);
  switch (node.kind) {
    case TExpKind::UnaryOp:
      return EvaluateUnary(node);
    case TExpKind::BinaryOp:
      if (node.op == TExpOp::And || node.op == TExpOp::Or) return EvaluateLogical(node);
      return EvaluateBinary(node);
    case TExpKind::CompareOp:
      Evaluate(*node.left);
      Evaluate(*node.right);
      return StoreBoolean(node, ComparePartial(node, locale_));
    case TExpKind::ExtendedOp:
      return EvaluateExtended(node);
    case TExpKind::Column:
      return LoadColumn(node);
    case TExpKind::Function:
      return EvaluateFunction(*this, node);
    case TExpKind::Constant:
      // A constant already holds its value and is left as it is.
      break;
  }
}

void TEvaluator::EvaluateUnary(TExpToken& node) {
  TExpToken& operand = *node.left;
  Evaluate(operand);
  // NOT is tested before the NULL check, so it always stores a boolean from IsTrue, even for a
  // NULL operand.
  if (node.op == TExpOp::Not) return StoreBoolean(node, !IsTrue(operand));
  if (operand.is_null) return StoreNull(node);
  if (node.op == TExpOp::Negate) return Negate(node, operand);
  // Other unary operators, such as prefix +, copy the operand's value unchanged.
  StoreCopy(node, operand);
}

// The right operand first; the left one only when it can change the result.
void TEvaluator::EvaluateLogical(TExpToken& node) {
  const bool conjunction = node.op == TExpOp::And;
  Evaluate(*node.right);
  // For AND, a right operand that is not true settles the result as false; for OR, a true one
  // settles it as true. In "a OR b" with b true, the node stores 1 and a is never evaluated.
  if (IsTrue(*node.right) != conjunction) return StoreBoolean(node, !conjunction);
  Evaluate(*node.left);
  // Otherwise the left operand alone decides, so the result is never NULL.
  StoreBoolean(node, IsTrue(*node.left));
}

void TEvaluator::EvaluateBinary(TExpToken& node) {
  Evaluate(*node.left);
  Evaluate(*node.right);
  if (IsComparisonOp(node.op)) {
    return StoreBoolean(node, CompareValues(node.op, *node.left, *node.right, locale_));
  }
  EvaluateArithmetic(node);
}

void TEvaluator::EvaluateExtended(TExpToken& node) {
  bool result = false;
  switch (node.op) {
    case TExpOp::Like:
    case TExpOp::NotLike:
      result = EvaluateLike(node);
      break;
    case TExpOp::Between:
    case TExpOp::NotBetween:
      result = EvaluateBetween(node);
      break;
    default:
      result = EvaluateIn(node);
  }
  StoreBoolean(node, result != IsNegated(node.op));
}

bool TEvaluator::EvaluateLike(TExpToken& node) {
  const TExpToken& value = *node.args[0];
  const TExpToken& pattern = *node.args[1];
  for (auto& arg : node.args)
    Evaluate(*arg);
  // Every argument, including the escape, is evaluated before this test. A NULL value or pattern
  // makes the match false.
  if (value.is_null || pattern.is_null) return false;
  std::optional<char32_t> escape;
  if (node.args.size() > 2) {
    const std::string_view escape_text = TextOf(*node.args[2]);
    size_t offset = 0;
    // Only the first character of the escape text counts; an empty text means there is no escape
    // character.
    if (!escape_text.empty()) escape = NextChar(escape_text, offset);
  }
  return LikeMatch(TextOf(value), TextOf(pattern), escape, locale_);
}

bool TEvaluator::EvaluateIn(TExpToken& node) {
  TExpToken& value = *node.args[0];
  Evaluate(value);
  if (node.op == TExpOp::InSubQuery || node.op == TExpOp::NotInSubQuery) {
    if (host_ == nullptr) RaiseUnboundColumn(*node.args[1]);
    return host_->SubQueryContains(record_, *node.args[1], value);
  }
  for (size_t i = 1; i < node.args.size(); ++i) {
    Evaluate(*node.args[i]);
    // Items are evaluated one at a time, and the scan stops at the first equal one, so the items
    // after it are not evaluated.
    if (CompareValues(TExpOp::Equal, value, *node.args[i], locale_)) return true;
  }
  return false;
}

bool TEvaluator::EvaluateBetween(TExpToken& node) {
  for (auto& arg : node.args)
    Evaluate(*arg);
  const TExpToken& value = *node.args[0];
  // Both bounds are inclusive: "5 BETWEEN 1 AND 5" checks 5 >= 1 and 5 <= 5, and is true.
  return CompareValues(TExpOp::GreaterEqual, value, *node.args[1], locale_) &&
         CompareValues(TExpOp::LessEqual, value, *node.args[2], locale_);
}

// "*" stands only inside COUNT(*), which does not evaluate it.
void TEvaluator::LoadColumn(TExpToken& node) {
  if (node.column_name == "*") return;
  if (host_ == nullptr) RaiseUnboundColumn(node);
  host_->LoadColumn(record_, node);
}

void Evaluate(TExpToken& tree, const void* record, TEvaluationHost* host, uint32_t locale) {
  TEvaluator(record, host, locale).Evaluate(tree);
}

}  // namespace tessil
