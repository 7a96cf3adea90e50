/*
 * Types and computes binary arithmetic. FindArithmeticRule tries the numeric rules first. For + it
 * then tries the character rules and the date/time rules in both orders; for - it tries the
 * date/time rules in the written order only. EvaluateArithmetic picks the rule, sets the node's
 * type from it, and either concatenates or, after the NULL check, lets Compute dispatch to the
 * integer, fixed-point, float or date helpers, each of which yields an optional that is stored as
 * NULL when empty.
 */
#include "expr/arithmetic.h"

#include <cmath>
#include <limits>
#include <optional>

#include "consts/data_types.h"
#include "engine/core/date_time.h"
#include "expr/fixed_point.h"
#include "expr/node_values.h"
#include "expr/text_forms.h"

namespace tessil {
namespace {

using R = TArithmeticRule;
using C = TValueClass;

TArithmeticRule NumericRule(TExpOp op, uint8_t left_type, uint8_t right_type) {
  const C l = ClassOf(left_type);
  const C r = ClassOf(right_type);
  if (!IsNumberClass(l) || !IsNumberClass(r)) return R::None;
  const bool integers = l == C::Integer && r == C::Integer;
  // large is decided by type code, not by class, so in an all-integer pair a single LargeInt makes
  // the result LargeIntArithmetic.
  const bool large = left_type == kTypeLargeInt || right_type == kTypeLargeInt;
  const bool bcd = l == C::Bcd || r == C::Bcd;
  const bool real = l == C::Float || r == C::Float;
  switch (op) {
    case TExpOp::Add:
    case TExpOp::Subtract:
    case TExpOp::Multiply:
      if (integers) return large ? R::LargeIntArithmetic : R::IntegerArithmetic;
      // Float with BCD keeps the fixed-point path for + and - only; Float * BCD is plain float
      // arithmetic.
      if (real) return bcd && op != TExpOp::Multiply ? R::FloatBcdSum : R::FloatArithmetic;
      return R::BcdArithmetic;
    case TExpOp::Divide:
      // Two integers also divide as Float: 7 / 2 gives 3.5 through Quotient.
      return bcd && !real ? R::BcdQuotient : R::Quotient;
    case TExpOp::Mod:
      if (!integers) return R::None;
      return large ? R::LargeIntArithmetic : R::IntegerArithmetic;
    default:
      return R::None;
  }
}

TArithmeticRule CharacterRule(uint8_t left_type, uint8_t right_type) {
  if (left_type == kTypeString && right_type == kTypeString) return R::Concat;
  const bool character = ClassOf(left_type) == C::Character && ClassOf(right_type) == C::Character;
  return character ? R::BlobConcat : R::None;
}

// Date, Time or Timestamp in the written order.
TArithmeticRule DateTimeRule(TExpOp op, uint8_t left_type, uint8_t right_type) {
  const C l = ClassOf(left_type);
  const C r = ClassOf(right_type);
  // An integer right operand always means a shift; FindArithmeticRule calls this only for + and -.
  if (r == C::Integer) {
    if (l == C::Date) return R::DateShift;
    if (l == C::Time) return R::TimeShift;
    if (l == C::Timestamp) return R::TimestampShift;
    return R::None;
  }
  // Two dated values can only be subtracted; Date + Date is None.
  if (op != TExpOp::Subtract) return R::None;
  if (l == C::Date && r == C::Date) return R::DateDifference;
  if (l == C::Time && r == C::Time) return R::TimeDifference;
  const bool dated = r == C::Date || r == C::Time || r == C::Timestamp;
  return l == C::Timestamp && dated ? R::TimestampDifference : R::None;
}

std::optional<int64_t> Narrow(__int128 value) {
  if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min()) {
    return std::nullopt;
  }
  return static_cast<int64_t>(value);
}

// n / d rounded half away from zero. Requires d != 0.
__int128 RoundedQuotient(__int128 n, __int128 d) {
  __int128 quotient = n / d;
  const __int128 remainder = n % d;
  // Compares twice the remainder's size with the divisor's: 7 / 2 gives 3 remainder 1, and 2 >= 2,
  // so 4; -7 / 2 gives -3 remainder -1 and, the signs differing, -4.
  const __int128 twice = remainder < 0 ? -2 * remainder : 2 * remainder;
  if (twice >= (d < 0 ? -d : d)) quotient += (n < 0) == (d < 0) ? 1 : -1;
  return quotient;
}

std::optional<int64_t> FixedResult(TExpOp op, int64_t a, int64_t b) {
  switch (op) {
    case TExpOp::Multiply:
      // The product of two scaled values carries the unit twice, so one unit is divided out in 128
      // bits before narrowing; for a unit of 10,000, 1.5 × 2.25 is 15000 × 22500 / 10000 = 33750.
      return Narrow(RoundedQuotient(static_cast<__int128>(a) * b, kFixedUnit));
    case TExpOp::Divide:
      if (b == 0) return std::nullopt;
      // The dividend is scaled up once so the quotient keeps the unit; for a unit of 10,000, 1 / 3
      // is 10000 × 10000 / 30000 = 3333.33, rounded to 3333.
      return Narrow(RoundedQuotient(static_cast<__int128>(a) * kFixedUnit, b));
    default:
      // Sums and differences of scaled values need no rescaling, so they use plain 64-bit
      // arithmetic.
      return IntegerArithmetic(op, a, b);
  }
}

std::optional<double> RealResult(TExpOp op, double a, double b) {
  double result = 0;
  switch (op) {
    case TExpOp::Add:
      result = a + b;
      break;
    case TExpOp::Subtract:
      result = a - b;
      break;
    case TExpOp::Multiply:
      result = a * b;
      break;
    default:
      // The default branch is division, the only other operator these rules send here.
      if (b == 0) return std::nullopt;
      result = a / b;
  }
  // A NaN, as from infinity minus infinity, gives NULL.
  if (std::isnan(result)) return std::nullopt;
  return result;
}

// Milliseconds of a Date (its midnight), a Time or a Timestamp.
double MillisecondsOf(const TExpToken& node) {
  switch (node.data_type) {
    case kTypeDate:
      return static_cast<double>(IntegerOf(node)) * kMillisecondsPerDay;
    case kTypeTime:
      return static_cast<double>(IntegerOf(node));
    default:
      return RealOf(node);
  }
}

// A Date, Time or Timestamp moved by an integer: the moved value, or none
// outside the type's range.
std::optional<double> Shifted(TExpOp op, const TExpToken& left, const TExpToken& right) {
  // Under +, FindArithmeticRule also accepts the integer first, so whichever side is not the
  // integer is the one moved; under -, the dated value is always on the left.
  const bool date_left = ClassOf(right.data_type) == C::Integer;
  const TExpToken& moved = date_left ? left : right;
  const int64_t amount = IntegerOf(date_left ? right : left);
  const double base = moved.data_type == kTypeTimestamp ? RealOf(moved) : IntegerOf(moved);
  const double result = op == TExpOp::Subtract ? base - static_cast<double>(amount)
                                               : base + static_cast<double>(amount);
  switch (moved.data_type) {
    case kTypeDate:
      return result >= kMinDay && result <= kMaxDay ? std::optional(result) : std::nullopt;
    case kTypeTime:
      // A Time does not wrap: 23:59:59.999 plus one millisecond reaches a full day's length and
      // gives NULL.
      return result >= 0 && result < kMillisecondsPerDay ? std::optional(result) : std::nullopt;
    default:
      return IsValidTimestamp(result) ? std::optional(result) : std::nullopt;
  }
}

// The fixed-point form of Float +/- BCD, in the written order.
double FloatBcdSum(TExpOp op, const TExpToken& left, const TExpToken& right) {
  // The Float is scaled by the unit and the BCD is taken as its fixed value, so both add on one
  // scale before being divided back; for a unit of 10,000, 0.1 + BCD 2.5 is (1000 + 25000) / 10000
  // = 2.6.
  const auto scaled = [](const TExpToken& node) -> double {
    if (node.data_type == kTypeFloat) return RealOf(node) * kFixedUnit;
    return static_cast<double>(*FixedOf(node));
  };
  const double a = scaled(left);
  const double b = scaled(right);
  return (op == TExpOp::Subtract ? a - b : a + b) / kFixedUnit;
}

void StoreOptionalInteger(TExpToken& node, std::optional<int64_t> value) {
  // The 64-bit result must also fit the node's result type, which EvaluateArithmetic set before
  // computing; otherwise the result is NULL.
  if (value && FitsInteger(node.data_type, *value)) {
    StoreInteger(node, *value);
  } else {
    StoreNull(node);
  }
}

void StoreOptionalReal(TExpToken& node, std::optional<double> value) {
  if (value) {
    StoreReal(node, *value);
  } else {
    StoreNull(node);
  }
}

void Compute(TArithmeticRule rule, TExpToken& node, const TExpToken& l, const TExpToken& r) {
  switch (rule) {
    case R::DateShift:
    case R::TimeShift: {
      const std::optional<double> moved = Shifted(node.op, l, r);
      StoreOptionalInteger(node,
                           moved ? std::optional(static_cast<int64_t>(*moved)) : std::nullopt);
      return;
    }
    case R::TimestampShift:
      return StoreOptionalReal(node, Shifted(node.op, l, r));
    case R::DateDifference:
    case R::TimeDifference:
    case R::IntegerArithmetic:
    case R::LargeIntArithmetic:
      // Date and Time differences subtract their day or millisecond counts through the
      // overflow-checked integer path.
      return StoreOptionalInteger(node, IntegerArithmetic(node.op, IntegerOf(l), IntegerOf(r)));
    case R::TimestampDifference:
      // Timestamp minus Date subtracts that date's midnight; Timestamp minus Time subtracts its
      // milliseconds into the day.
      return StoreOptionalReal(node, RealOf(l) - MillisecondsOf(r));
    case R::FloatArithmetic:
    case R::Quotient:
      // NumberOf lets integer operands take part, as in Integer / Integer.
      return StoreOptionalReal(node, RealResult(node.op, static_cast<double>(NumberOf(l)),
                                                static_cast<double>(NumberOf(r))));
    case R::FloatBcdSum:
      // A BCD without a fixed-point form gives NULL before FloatBcdSum dereferences it.
      if (!FixedOf(l.data_type == kTypeBcd ? l : r)) return StoreNull(node);
      return StoreOptionalReal(node, FloatBcdSum(node.op, l, r));
    default: {  // BcdArithmetic, BcdQuotient
      const std::optional<int64_t> a = FixedOf(l);
      const std::optional<int64_t> b = FixedOf(r);
      // Either side lacking a fixed-point form, or an overflowing or zero-divisor result, gives
      // NULL.
      const std::optional<int64_t> result = a && b ? FixedResult(node.op, *a, *b) : std::nullopt;
      if (result) return StoreFixed(node, *result);
      return StoreNull(node);
    }
  }
}

}  // namespace

std::optional<int64_t> IntegerArithmetic(TExpOp op, int64_t a, int64_t b) {
  int64_t result = 0;
  switch (op) {
    case TExpOp::Add:
      return __builtin_add_overflow(a, b, &result) ? std::nullopt : std::optional(result);
    case TExpOp::Subtract:
      return __builtin_sub_overflow(a, b, &result) ? std::nullopt : std::optional(result);
    case TExpOp::Multiply:
      return __builtin_mul_overflow(a, b, &result) ? std::nullopt : std::optional(result);
    case TExpOp::Mod:
      if (b == 0) return std::nullopt;
      // INT64_MIN MOD -1 would overflow in C++, so a divisor of -1 gives 0 directly; for example,
      // -7 MOD 3 is -1.
      return b == -1 ? 0 : a % b;
    // Divide is not handled here; integer division goes through Quotient as Float.
    default:
      return std::nullopt;
  }
}

void ConcatenateValues(TExpToken& node, const TExpToken& left, const TExpToken& right) {
  const std::string_view a = TextOf(left);
  const std::string_view b = TextOf(right);
  const size_t total = a.size() + b.size();
  // The bound also excludes a result of exactly kMaxComputedSize bytes; an empty result, such as
  // two empty strings, is NULL.
  if (total == 0 || total >= kMaxComputedSize) {
    StoreNull(node);
    return;
  }
  // One extra byte holds the terminating zero and is counted in size: "ab" + "c" stores 4 bytes.
  node.Reserve(static_cast<uint32_t>(total + 1));
  CopyBytes(node.Data(), a.data(), a.size());
  CopyBytes(node.Data() + a.size(), b.data(), b.size());
  node.Data()[total] = 0;
  node.size = static_cast<uint32_t>(total + 1);
  node.is_null = false;
}

TArithmeticRule FindArithmeticRule(TExpOp op, uint8_t left_type, uint8_t right_type) {
  if (const TArithmeticRule rule = NumericRule(op, left_type, right_type); rule != R::None) {
    return rule;
  }
  if (op == TExpOp::Add) {
    if (const TArithmeticRule rule = CharacterRule(left_type, right_type); rule != R::None) {
      return rule;
    }
    const TArithmeticRule rule = DateTimeRule(op, left_type, right_type);
    // Retried with the operands swapped so that Integer + Date shifts the date; Date + Date still
    // fails both ways.
    return rule != R::None ? rule : DateTimeRule(op, right_type, left_type);
  }
  return op == TExpOp::Subtract ? DateTimeRule(op, left_type, right_type) : R::None;
}

uint8_t ResultTypeOf(TArithmeticRule rule) {
  switch (rule) {
    case R::Concat:
      return kTypeString;
    case R::BlobConcat:
      return kTypeBlob;
    case R::DateShift:
      return kTypeDate;
    case R::TimeShift:
      return kTypeTime;
    case R::TimestampShift:
      return kTypeTimestamp;
    case R::DateDifference:
    case R::TimeDifference:
    case R::IntegerArithmetic:
      return kTypeInteger;
    case R::LargeIntArithmetic:
      return kTypeLargeInt;
    case R::TimestampDifference:
    case R::FloatArithmetic:
    case R::FloatBcdSum:
    case R::Quotient:
      return kTypeFloat;
    case R::BcdArithmetic:
    case R::BcdQuotient:
      return kTypeBcd;
    case R::None:
      break;
  }
  return kTypeUntyped;
}

void EvaluateArithmetic(TExpToken& node) {
  const TExpToken& left = *node.left;
  const TExpToken& right = *node.right;
  const TArithmeticRule rule = FindArithmeticRule(node.op, left.data_type, right.data_type);
  if (rule == R::None) return StoreNull(node);
  node.data_type = ResultTypeOf(rule);
  // Concatenation runs before the NULL check so that a NULL operand only adds nothing.
  if (rule == R::Concat || rule == R::BlobConcat) return ConcatenateValues(node, left, right);
  if (left.is_null || right.is_null) return StoreNull(node);
  Compute(rule, node, left, right);
}

}  // namespace tessil
