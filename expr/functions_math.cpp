// The mathematical functions over reals: ACOS, ASIN, ATAN, ATAN2, COS, COT,
// DEGREES, EXP, LOG, LOG10, PI, POWER, RADIANS, RAND, SIN, SQRT and TAN. Every
// result is a Float; an argument outside the function's domain and a result
// outside the reals (infinite or NaN) give NULL.
#include <cmath>
#include <numbers>
#include <random>

#include "expr/exp_token.h"
#include "expr/expression_evaluator.h"
#include "expr/functions.h"
#include "expr/node_values.h"

namespace tessil {
namespace {

double Random01() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

// RAND: a real in [0, 1), or with a count n an integer in [0, n) as a real.
double RandomValue(const TExpToken& node, bool& defined) {
  const double unit = Random01();
  if (node.args.empty() || node.args[0]->is_null) return unit;
  const int64_t range = IntegerOf(*node.args[0]);
  defined = range > 0;
  return std::floor(unit * static_cast<double>(range));
}

double Cotangent(double x) {
  const double tangent = std::tan(x);
  return tangent == 0 ? NAN : 1 / tangent;
}

double Arc(double x, bool cosine) {
  if (x < -1 || x > 1) return NAN;
  return cosine ? std::acos(x) : std::asin(x);
}

double Logarithm(double x, bool decimal) {
  if (x <= 0) return NAN;
  return decimal ? std::log10(x) : std::log(x);
}

// The function of one real argument `x`.
double OfOne(TExpOp op, double x) {
  switch (op) {
    case TExpOp::ACos:
    case TExpOp::ASin:
      return Arc(x, op == TExpOp::ACos);
    case TExpOp::ATan:
      return std::atan(x);
    case TExpOp::Cos:
      return std::cos(x);
    case TExpOp::Cot:
      return Cotangent(x);
    case TExpOp::Degrees:
      return x * 180 / std::numbers::pi;
    case TExpOp::Exp:
      return std::exp(x);
    case TExpOp::Log:
    case TExpOp::Log10:
      return Logarithm(x, op == TExpOp::Log10);
    case TExpOp::Radians:
      return x * std::numbers::pi / 180;
    case TExpOp::Sin:
      return std::sin(x);
    case TExpOp::Sqrt:
      return x < 0 ? NAN : std::sqrt(x);
    default:  // TAN
      return std::tan(x);
  }
}

double ArgumentOf(const TExpToken& node, size_t index) {
  return static_cast<double>(NumberOf(*node.args[index]));
}

}  // namespace

void EvaluateMathFunction(TEvaluator& /*evaluator*/, TExpToken& node) {
  double result = 0;
  bool defined = true;
  switch (node.op) {
    case TExpOp::Pi:
      result = std::numbers::pi;
      break;
    case TExpOp::Rand:
      result = RandomValue(node, defined);
      break;
    case TExpOp::ATan2:
    case TExpOp::Power:
      if (node.args[0]->is_null || node.args[1]->is_null) return StoreNull(node);
      result = node.op == TExpOp::ATan2 ? std::atan2(ArgumentOf(node, 0), ArgumentOf(node, 1))
                                        : std::pow(ArgumentOf(node, 0), ArgumentOf(node, 1));
      break;
    default:
      if (node.args[0]->is_null) return StoreNull(node);
      result = OfOne(node.op, ArgumentOf(node, 0));
  }
  if (!defined || !std::isfinite(result)) return StoreNull(node);
  StoreReal(node, result);
}

}  // namespace tessil
