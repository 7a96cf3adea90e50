/*
 * Decides comparison operators over evaluated operands. OrderOf turns a non-NULL pair into a
 * three-way order, or none when the types do not compare. EqualityOf folds NULLs, an untyped right
 * side and that order into a truth value for = and <>. CompareValues sends = and <> through
 * EqualityOf and decides the other operators by the order's sign; ComparePartial adds case and
 * length options for two character operands.
 */
#include "expr/comparisons.h"

#include <optional>

#include "consts/data_types.h"
#include "engine/core/date_time.h"
#include "engine/locale/collation.h"
#include "expr/fixed_point.h"
#include "expr/node_values.h"

namespace tessil {
namespace {

template <typename T>
int ThreeWay(T a, T b) {
  // Gives -1, 0 or 1 by comparison, never by subtraction, so large integers cannot overflow.
  return (a > b) - (a < b);
}

// A number on the scale of the fixed-point unit, for comparisons with a BCD:
// a Float times 10,000 in double arithmetic, as the BCD rules compute it.
long double ScaledForBcd(const TExpToken& node) {
  // The Float is multiplied in double before widening, matching the rounding of the BCD
  // arithmetic.
  if (node.data_type == kTypeFloat) return RealOf(node) * static_cast<double>(kFixedUnit);
  if (const std::optional<int64_t> fixed = FixedOf(node)) return static_cast<long double>(*fixed);
  // Numbers without a fixed-point form fall back to NumberOf times the unit.
  return NumberOf(node) * kFixedUnit;
}

std::optional<int> CompareNumbers(const TExpToken& left, const TExpToken& right) {
  const TValueClass l = ClassOf(left.data_type);
  const TValueClass r = ClassOf(right.data_type);
  if (l == TValueClass::Integer && r == TValueClass::Integer) {
    // Two integers compare exactly, without a trip through floating point.
    return ThreeWay(IntegerOf(left), IntegerOf(right));
  }
  if (l == TValueClass::Bcd || r == TValueClass::Bcd) {
    return ThreeWay(ScaledForBcd(left), ScaledForBcd(right));
  }
  return ThreeWay(NumberOf(left), NumberOf(right));
}

// Milliseconds of a Date (its midnight) or a Timestamp.
long double MillisecondsOf(const TExpToken& node) {
  if (node.data_type == kTypeDate) {
    return static_cast<long double>(IntegerOf(node)) * kMillisecondsPerDay;
  }
  return RealOf(node);
}

int CompareBytes(const TExpToken& left, const TExpToken& right) {
  const std::span<const uint8_t> a = BytesOf(left);
  const std::span<const uint8_t> b = BytesOf(right);
  for (size_t i = 0; i < a.size(); ++i) {
    // The right side is read as padded with zero bytes, so {1, 0} equals {1}.
    const uint8_t other = i < b.size() ? b[i] : 0;
    if (a[i] != other) return a[i] < other ? -1 : 1;
  }
  return 0;
}

// The order of two values that are not NULL; none for a pair the rules do
// not compare. Booleans only compare for equality.
std::optional<int> OrderOf(const TExpToken& left, const TExpToken& right, uint32_t locale,
                           bool equality) {
  const TValueClass l = ClassOf(left.data_type);
  const TValueClass r = ClassOf(right.data_type);
  if (l == TValueClass::Character && r == TValueClass::Character) {
    return CompareStrings(locale, TextOf(left), TextOf(right));
  }
  if (IsNumberClass(l) && IsNumberClass(r)) return CompareNumbers(left, right);
  const auto boolean_side = [](TValueClass c) {
    return c == TValueClass::Boolean || c == TValueClass::Integer;
  };
  if ((l == TValueClass::Boolean || r == TValueClass::Boolean) && boolean_side(l) &&
      boolean_side(r)) {
    if (!equality) return std::nullopt;
    // Gives only 0 or 1, equal or not, since no ordering is defined for booleans.
    return IsTrue(left) == IsTrue(right) ? 0 : 1;
  }
  if ((l == TValueClass::Date && r == TValueClass::Date) ||
      (l == TValueClass::Time && r == TValueClass::Time)) {
    return ThreeWay(IntegerOf(left), IntegerOf(right));
  }
  const auto on_timeline = [](TValueClass c) {
    return c == TValueClass::Date || c == TValueClass::Timestamp;
  };
  // A Date meets a Timestamp at the date's midnight; a Time has no place on this line, so Time
  // with Timestamp gives none.
  if (on_timeline(l) && on_timeline(r))
    return ThreeWay(MillisecondsOf(left), MillisecondsOf(right));
  if (l == TValueClass::Bytes && r == TValueClass::Bytes) return CompareBytes(left, right);
  return std::nullopt;
}

bool EqualityOf(TExpOp op, const TExpToken& left, const TExpToken& right,
                const std::optional<int>& order) {
  const bool equal = op == TExpOp::Equal;
  // NULL equals only NULL: NULL = NULL is true, NULL = 5 is false, and NULL <> 5 is true.
  if (left.is_null || right.is_null) return (left.is_null && right.is_null) == equal;
  if (right.data_type == kTypeUntyped) return !equal;
  // A pair with no order is neither equal nor unequal: both = and <> give false.
  return order.has_value() && (*order == 0) == equal;
}

}  // namespace

bool CompareValues(TExpOp op, const TExpToken& left, const TExpToken& right, uint32_t locale) {
  if (op == TExpOp::Equal || op == TExpOp::NotEqual) {
    if (left.is_null || right.is_null || right.data_type == kTypeUntyped) {
      return EqualityOf(op, left, right, std::nullopt);
    }
    return EqualityOf(op, left, right, OrderOf(left, right, locale, true));
  }
  const bool character = ClassOf(left.data_type) == TValueClass::Character &&
                         ClassOf(right.data_type) == TValueClass::Character;
  // Two character operands go on to CompareStrings even when one is NULL; any other NULL makes an
  // ordering false.
  if (!character && (left.is_null || right.is_null)) return false;
  const std::optional<int> order = OrderOf(left, right, locale, false);
  if (!order) return false;
  switch (op) {
    case TExpOp::Greater:
      return *order > 0;
    case TExpOp::Less:
      return *order < 0;
    case TExpOp::GreaterEqual:
      return *order >= 0;
    case TExpOp::LessEqual:
      return *order <= 0;
    default:
      return false;
  }
}

bool ComparePartial(const TExpToken& node, uint32_t locale) {
  const TExpToken& left = *node.left;
  const TExpToken& right = *node.right;
  if (ClassOf(left.data_type) != TValueClass::Character ||
      ClassOf(right.data_type) != TValueClass::Character) {
    // Non-character operands ignore no_case and compare_length.
    return CompareValues(node.op, left, right, locale);
  }
  if (left.is_null || right.is_null) return EqualityOf(node.op, left, right, std::nullopt);
  const int order =
      CompareStrings(locale, TextOf(left), TextOf(right), node.no_case, node.compare_length);
  // EqualityOf reads the order as a match test: Equal holds when the order is 0, and any other
  // operator holds when it is not.
  return EqualityOf(node.op, left, right, order);
}

}  // namespace tessil
