// The arithmetic of +, -, *, / and MOD: which pairs of operand types an
// operator takes, the type of its result, and the computation. The checker
// types nodes by FindArithmeticRule; the evaluator computes by the same rule,
// so that the two never disagree.
//
//   +        String + String: concatenation; String or BLOB with BLOB: Memo
//            concatenation; Date, Time or Timestamp with an integer (either
//            order): the date or time moved by that many days or milliseconds
//   -        Date - Date, Time - Time: Integer days or milliseconds;
//            Timestamp - Date, Time or Timestamp: Float milliseconds;
//            Date, Time or Timestamp - integer: moved back
//   + - *    SmallInt, Integer and Word with each other: Integer; LargeInt with
//            an integer: LargeInt; Float with any number: Float (+ and - with
//            a BCD through the fixed-point value); BCD with an integer or BCD:
//            BCD through the fixed-point value
//   /        integers and Floats: Float; BCD with an integer or BCD: BCD; BCD
//            with Float: Float
//   MOD      as + - * for SmallInt, Integer, Word and LargeInt; the remainder
//            has the sign of the dividend
//
// A NULL operand gives NULL (two character operands of + concatenate and a
// NULL one adds nothing), as do a zero divisor, an integer or fixed-point
// result outside its type, a date or time moved out of its range, and a NaN.
#pragma once

#include <cstdint>
#include <optional>

#include "expr/exp_token.h"

namespace tessil {

enum class TArithmeticRule : uint8_t {
  None,
  Concat,
  BlobConcat,
  DateShift,
  TimeShift,
  TimestampShift,
  DateDifference,
  TimeDifference,
  TimestampDifference,
  IntegerArithmetic,
  LargeIntArithmetic,
  FloatArithmetic,
  FloatBcdSum,
  BcdArithmetic,
  Quotient,
  BcdQuotient,
};

// The rule of `op` over operands of these types; None when the operator does
// not take them (nor takes them swapped, where its table allows that).
TArithmeticRule FindArithmeticRule(TExpOp op, uint8_t left_type, uint8_t right_type);
// The type of a rule's result.
uint8_t ResultTypeOf(TArithmeticRule rule);

// Computes a binary arithmetic node from its evaluated operands.
void EvaluateArithmetic(TExpToken& node);

// The concatenation of two character values into `node` (a NULL one adds
// nothing; an empty result is NULL).
void ConcatenateValues(TExpToken& node, const TExpToken& left, const TExpToken& right);

// a + b, a - b, a * b or a MOD b in 64 bits; none on overflow or a zero
// divisor. The remainder has the sign of the dividend.
std::optional<int64_t> IntegerArithmetic(TExpOp op, int64_t a, int64_t b);

// The most bytes a computed text or BLOB may take; a longer result is NULL.
inline constexpr uint32_t kMaxComputedSize = 16u << 20;

}  // namespace tessil
