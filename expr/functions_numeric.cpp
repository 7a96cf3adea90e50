// The numeric functions that keep to the number's own kind: ABS, ROUND,
// TRUNC, MOD, CEILING, FLOOR and SIGN.
//
// ROUND and TRUNC of a Float work on the decimal digits the value shows in
// fifteen significant digits, so that ROUND(2.675, 2) is 2.68 as written,
// not 2.67 as the nearest double (2.67499999...) would give.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "consts/data_types.h"
#include "expr/arithmetic.h"
#include "expr/exp_token.h"
#include "expr/expression_evaluator.h"
#include "expr/fixed_point.h"
#include "expr/functions.h"
#include "expr/node_values.h"

namespace tessil {
namespace {

// The precision kept from a double. DecimalOf writes one leading digit and fourteen more.
constexpr int kShownDigits = 15;
constexpr int64_t kMaxFloatPlaces = 20;

// The magnitude of `value` as 15 decimal digits and the power of ten of the
// first one: 2.675 is {267500000000000, 0}.
struct TDecimal {
  int64_t digits;
  int exponent;
};

// Expects a finite positive value. For 2.675, to_chars writes "2.67500000000000e+00", which gives
// digits 267500000000000 and exponent 0. For 0.05, it writes "5.00000000000000e-02", which gives
// exponent -2.
TDecimal DecimalOf(double magnitude) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof(text), magnitude,
                                 std::chars_format::scientific, kShownDigits - 1)
                       .ptr;
  const std::string_view written(text, end);  // d.dddddddddddddde+XX
  const size_t e = written.find('e');
  std::string digits(written.substr(0, e));
  // Scientific form always has exactly one digit before the point, so the point is at index 1.
  digits.erase(1, 1);  // the point
  int exponent = 0;
  const std::string_view power = written.substr(e + 1);
  // from_chars rejects a leading '+', so that sign is skipped; a '-' is parsed.
  std::from_chars(power.data() + (power.front() == '+' ? 1 : 0), power.data() + power.size(),
                  exponent);
  return {std::stoll(digits), exponent};
}

// `value` rounded half away from zero, or truncated toward zero, to `places`
// decimals (0 to 20).
double RoundDecimal(double value, int64_t places, bool truncate) {
  // Zero, infinities and NaN are returned unchanged.
  if (!std::isfinite(value) || value == 0) return value;
  const TDecimal decimal = DecimalOf(std::fabs(value));
  // For 2.675 at 2 places, kept is 0 + 1 + 2 = 3. dropped_unit is then 10^12, digits becomes 267,
  // and the remainder 500000000000 doubled reaches 10^12, so digits rounds up to 268, giving
  // "268e-2" = 2.68. When kept is 15 or more, every shown digit stays.
  const int64_t kept = decimal.exponent + 1 + places;  // significant digits that stay
  if (kept >= kShownDigits) return value;
  int64_t digits = 0;
  // A negative kept means the value lies below half of the last kept place, as with 0.005 at 1
  // place, so the result is 0. At kept 0, as with 0.05 at 1 place, the rounding step can still
  // give 1, here as "1e-1".
  if (kept >= 0) {
    int64_t dropped_unit = 1;
    for (int64_t i = kept; i < kShownDigits; ++i)
      dropped_unit *= 10;
    digits = decimal.digits / dropped_unit;
    if (!truncate && decimal.digits % dropped_unit * 2 >= dropped_unit) ++digits;
  }
  // Parsing the decimal text yields the double nearest to the rounded digits, instead of dividing
  // by a power of ten.
  const std::string text = std::to_string(digits) + "e" + std::to_string(-places);
  double result = 0;
  std::from_chars(text.data(), text.data() + text.size(), result);
  // The sign is put back, except on a zero result, which stays +0.
  return value < 0 && result != 0 ? -result : result;
}

void RoundOrTruncate(TExpToken& node, const TExpToken& value, const TExpToken* places) {
  if (places != nullptr && places->is_null) return StoreNull(node);
  // No places argument means 0 places, and a negative count also rounds to a whole number. A NULL
  // count gives NULL.
  const int64_t wanted = places == nullptr ? 0 : std::clamp<int64_t>(IntegerOf(*places), 0, 64);
  const bool truncate = node.op == TExpOp::Truncate;
  switch (ClassOf(value.data_type)) {
    case TValueClass::Float:
      return StoreReal(node,
                       RoundDecimal(RealOf(value), std::min(wanted, kMaxFloatPlaces), truncate));
    // Places are capped at kFixedPlaces. A value FixedOf cannot read, or a rounding that fails,
    // gives NULL.
    case TValueClass::Bcd: {
      const std::optional<int64_t> fixed = FixedOf(value);
      const unsigned bcd_places = static_cast<unsigned>(std::min<int64_t>(wanted, kFixedPlaces));
      const std::optional<int64_t> result = !fixed ? std::nullopt
                                            : truncate
                                                ? std::optional(TruncateFixed(*fixed, bcd_places))
                                                : RoundFixed(*fixed, bcd_places);
      return result ? StoreFixed(node, *result) : StoreNull(node);
    }
    // Other classes are copied unchanged.
    default:
      return StoreCopy(node, value);
  }
}

// The most negative int64 has no positive counterpart, so it gives NULL. An integer magnitude that
// does not fit the node's type also gives NULL.
void Absolute(TExpToken& node, const TExpToken& value) {
  switch (ClassOf(value.data_type)) {
    case TValueClass::Float:
      return StoreReal(node, std::fabs(RealOf(value)));
    case TValueClass::Bcd: {
      const std::optional<int64_t> fixed = FixedOf(value);
      if (!fixed || *fixed == std::numeric_limits<int64_t>::min()) return StoreNull(node);
      return StoreFixed(node, *fixed < 0 ? -*fixed : *fixed);
    }
    default: {
      const int64_t integer = IntegerOf(value);
      if (integer == std::numeric_limits<int64_t>::min()) return StoreNull(node);
      const int64_t magnitude = integer < 0 ? -integer : integer;
      if (!FitsInteger(node.data_type, magnitude)) return StoreNull(node);
      return StoreInteger(node, magnitude);
    }
  }
}

// CEILING and FLOOR: the nearest integer above or below, as a LargeInt.
std::optional<int64_t> WholeBound(const TExpToken& value, bool ceiling) {
  switch (ClassOf(value.data_type)) {
    case TValueClass::Float: {
      const double real = RealOf(value);
      return WholeToInteger(ceiling ? std::ceil(real) : std::floor(real));
    }
    case TValueClass::Bcd: {
      const std::optional<int64_t> fixed = FixedOf(value);
      if (!fixed) return std::nullopt;
      const int64_t whole = *fixed / kFixedUnit;
      const int64_t rest = *fixed % kFixedUnit;
      return whole + (ceiling && rest > 0 ? 1 : 0) - (!ceiling && rest < 0 ? 1 : 0);
    }
    default:
      return IntegerOf(value);
  }
}

int64_t SignOf(const TExpToken& value) {
  const long double number = NumberOf(value);
  // Gives 1, 0 or -1.
  return (number > 0) - (number < 0);
}

}  // namespace

void EvaluateNumericFunction(TEvaluator& /*evaluator*/, TExpToken& node) {
  const auto& args = node.args;
  const TExpToken& value = *args[0];
  // A NULL first argument gives NULL for every function here; MOD also gives NULL for a NULL
  // divisor.
  if (value.is_null) return StoreNull(node);
  switch (node.op) {
    case TExpOp::Abs:
      return Absolute(node, value);
    case TExpOp::Round:
    case TExpOp::Truncate:
      return RoundOrTruncate(node, value, args.size() > 1 ? args[1].get() : nullptr);
    case TExpOp::Mod: {
      if (args[1]->is_null) return StoreNull(node);
      const std::optional<int64_t> rest =
          IntegerArithmetic(TExpOp::Mod, IntegerOf(value), IntegerOf(*args[1]));
      // NULL when IntegerArithmetic gives no value or the remainder does not fit the node's type.
      if (!rest || !FitsInteger(node.data_type, *rest)) return StoreNull(node);
      return StoreInteger(node, *rest);
    }
    case TExpOp::Ceiling:
    case TExpOp::Floor: {
      const std::optional<int64_t> bound = WholeBound(value, node.op == TExpOp::Ceiling);
      return bound ? StoreInteger(node, *bound) : StoreNull(node);
    }
    default:  // SIGN
      return StoreInteger(node, SignOf(value));
  }
}

}  // namespace tessil
