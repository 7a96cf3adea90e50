// TExpressionVerifier: the checks and result types of function calls, and of
// the SQL data types that CAST names.
#include <algorithm>
#include <optional>

#include "consts/data_types.h"
#include "engine/core/bcd.h"
#include "expr/arithmetic.h"
#include "expr/expression_verifier.h"
#include "expr/node_values.h"
#include "expr/text_forms.h"

namespace tessil {
namespace {

namespace f = families;
namespace n = type_names;

constexpr uint32_t kIntegerSize = 4;
constexpr uint32_t kWideSize = 8;

void SetType(TExpToken& node, uint8_t data_type, uint32_t size, uint8_t sub_type = kSubTypeNone,
             uint8_t scale = 0) {
  node.data_type = data_type;
  node.sub_type = sub_type;
  node.size = size;
  node.scale = scale;
}

void CopyType(TExpToken& node, const TExpToken& from) {
  SetType(node, from.data_type, from.size, from.sub_type, from.scale);
}

// A zero size counts as 1, so the terminator arithmetic (size - 1) in TypeStringFunction never
// wraps below zero.
uint32_t SizeOf(const TExpToken& node) {
  return std::max(node.size, 1u);
}

// The date, time or timestamp a text reads as, trying them in that order.
std::optional<std::pair<uint8_t, double>> MomentOfText(std::string_view text) {
  for (const uint8_t type : {kTypeDate, kTypeTime, kTypeTimestamp}) {
    if (const std::optional<double> value = DateTimeValueOf(type, text))
      return std::pair{type, *value};
  }
  return std::nullopt;
}

// Relies on the aggregate ops lying contiguously from Sum to StdDev in TExpOp.
bool IsAggregate(TExpOp op) {
  return op >= TExpOp::Sum && op <= TExpOp::StdDev;
}

bool IsConditional(TExpOp op) {
  return op == TExpOp::If || op == TExpOp::IfNull || op == TExpOp::Coalesce ||
         op == TExpOp::NullIf || op == TExpOp::Case;
}

bool IsStringFunction(TExpOp op) {
  return (op >= TExpOp::Substring && op <= TExpOp::Concat) || op == TExpOp::Upper ||
         op == TExpOp::Lower;
}

}  // namespace

// Arguments are checked first because TypeFunction reads their types and families.
void TExpressionVerifier::CheckFunction(TExpToken& node) {
  CheckArguments(node);
  TypeFunction(node);
}

void TExpressionVerifier::CheckArguments(TExpToken& node) {
  auto& args = node.args;
  switch (node.op) {
    case TExpOp::If:
      // Only IF's first argument is checked as a condition. Each case returns early so the generic
      // loop below does not check the arguments a second time.
      CheckTree(args[0], &node, true);
      RequireFamily(*args[0], f::kCondition, true);
      CheckTree(args[1], &node, false);
      return CheckTree(args[2], &node, false);
    case TExpOp::Case:
      // args[0] holds the WHEN conditions and args[1] the THEN results. The list nodes get this
      // node as parent before their children are checked against them.
      for (auto& holder : args)
        holder->parent = &node;
      for (auto& condition : args[0]->args) {
        CheckTree(condition, args[0].get(), true);
        RequireFamily(*condition, f::kCondition, true);
      }
      for (auto& result : args[1]->args)
        CheckTree(result, args[1].get(), false);
      return;
    case TExpOp::Cast:  // the other arguments are the type's size and scale
      // Only the operand is checked as an expression here; CheckDataType reads the size and scale
      // as integer constants.
      return CheckTree(args[0], &node, false);
    case TExpOp::TextSearch:
    case TExpOp::TextOccurs:
      RequireColumn(*args[1]);
      break;
    case TExpOp::LastAutoInc:
    case TExpOp::IdentCurrent:
      RequireConstant(*args[0]);
      break;
    default:
      break;
  }
  for (auto& arg : args) {
    if (arg != nullptr) CheckTree(arg, &node, false);
  }
}

void TExpressionVerifier::TypeFunction(TExpToken& node) {
  const auto& args = node.args;
  if (IsAggregate(node.op)) return TypeAggregate(node);
  if (IsConditional(node.op)) return TypeConditional(node);
  if (IsStringFunction(node.op)) return TypeStringFunction(node);
  // Relies on contiguous op ranges: Abs..Truncate are the numeric functions, and each extraction
  // gives a 4-byte Integer.
  if (node.op >= TExpOp::Abs && node.op <= TExpOp::Truncate) return TypeNumericFunction(node);
  if (node.op >= TExpOp::ExtractYear && node.op <= TExpOp::ExtractMSecond) {
    CheckExtract(node);
    return SetType(node, kTypeInteger, kIntegerSize);
  }
  switch (node.op) {
    case TExpOp::Cast:
      return CheckCast(node);
    case TExpOp::Custom:  // the declared type, set by the parser
      return CheckCustomArguments(node);
    case TExpOp::TextSearch:
    case TExpOp::TextOccurs:
      RequireFamily(*args[0], f::kCharacter, true);
      // TextSearch gives a Boolean and TextOccurs a Word, both 2 bytes.
      return SetType(node, node.op == TExpOp::TextSearch ? kTypeBoolean : kTypeWord, 2);
    case TExpOp::LastAutoInc:
    case TExpOp::IdentCurrent:
      RequireFamily(*args[0], f::kStrings, false);
      return SetType(node, kTypeInteger, kIntegerSize);
    default:
      break;
  }
  // Ops outside every case above keep whatever type they already had.
  if (node.op >= TExpOp::YearsFromMSecs && node.op <= TExpOp::MSecsFromMSecs) {
    RequireFamily(*args[0], f::kNumeric, true);
    SetType(node, kTypeInteger, kIntegerSize);
  }
}

// IF, IFNULL, COALESCE, NULLIF and CASE take the common type of their values.
void TExpressionVerifier::TypeConditional(TExpToken& node) {
  const auto& args = node.args;
  const auto values_of = [](const std::vector<std::unique_ptr<TExpToken>>& nodes) {
    std::vector<TExpToken*> values;
    for (const auto& value : nodes)
      values.push_back(value.get());
    return values;
  };
  switch (node.op) {
    case TExpOp::If:
      return TypeCommon(node, {args[1].get(), args[2].get()}, "IF");
    case TExpOp::IfNull:
      return TypeCommon(node, {args[1].get(), args[2].get()}, "IFNULL");
    case TExpOp::Coalesce:
      return TypeCommon(node, values_of(args), "COALESCE");
    case TExpOp::NullIf:
      return TypeCommon(node, values_of(args), "NULLIF");
    default:  // CASE: its results
      // CASE is typed only by its THEN results; the WHEN conditions were already required to be
      // conditions.
      return TypeCommon(node, values_of(args[1]->args), "CASE..THEN");
  }
}

void TExpressionVerifier::TypeAggregate(TExpToken& node) {
  // COUNT is always a 4-byte Integer. StdDev, or an argument that is the bare NULL keyword, gives
  // an 8-byte Float.
  if (node.op == TExpOp::Count) return SetType(node, kTypeInteger, kIntegerSize);
  const TExpToken& arg = *node.args[0];
  const TTypeSet family = node.op == TExpOp::Min || node.op == TExpOp::Max ? f::kOrderable
                          : node.op == TExpOp::Avg                         ? f::kAverageable
                                                                           : f::kNumeric;
  RequireFamily(arg, family, true);
  if (IsUntypedNull(arg) || node.op == TExpOp::StdDev) return SetType(node, kTypeFloat, kWideSize);
  CopyType(node, arg);
  // The AutoInc subtype is dropped, so the result is a plain number.
  if (node.sub_type == kSubTypeAutoInc) node.sub_type = kSubTypeNone;
  if (node.op == TExpOp::Min || node.op == TExpOp::Max) return;
  // MIN and MAX have already returned with the argument's type. For the remaining aggregates,
  // SmallInt and Word give Integer, Integer gives LargeInt, and any other type keeps its own.
  if (arg.data_type == kTypeSmallInt || arg.data_type == kTypeWord) {
    SetType(node, kTypeInteger, kIntegerSize);
  } else if (arg.data_type == kTypeInteger) {
    SetType(node, kTypeLargeInt, kWideSize);
  }
}

void TExpressionVerifier::TypeStringFunction(TExpToken& node) {
  const auto& args = node.args;
  for (size_t i = 0; i < args.size(); ++i) {
    // Arguments after the first of SUBSTRING, LEFT, RIGHT and REPEAT are counts and must be
    // integers; every other argument must be character data.
    const bool count = i > 0 && (node.op == TExpOp::Substring || node.op == TExpOp::Left ||
                                 node.op == TExpOp::Right || node.op == TExpOp::Repeat);
    RequireFamily(*args[i], count ? f::kIntegers : f::kCharacter, true);
  }
  switch (node.op) {
    case TExpOp::Length:
    case TExpOp::Pos:
    case TExpOp::Occurs:
      return SetType(node, kTypeInteger, kIntegerSize);
    case TExpOp::Concat:
      // A BLOB on either side gives a memo BLOB. Otherwise the sizes add, minus one shared
      // terminator: sizes 11 and 6 give 16, capped at kMaxComputedSize.
      if (args[0]->data_type == kTypeBlob || args[1]->data_type == kTypeBlob) {
        return SetType(node, kTypeBlob, kWideSize, kSubTypeMemo);
      }
      return SetType(node, kTypeString,
                     static_cast<uint32_t>(std::min<uint64_t>(
                         uint64_t(SizeOf(*args[0])) + SizeOf(*args[1]) - 1, kMaxComputedSize)));
    case TExpOp::Replace: {  // each match takes at least one character
      // The length of args[2] times the length of args[1] (at least 1), plus a terminator. Sizes
      // 11 and 4 give 10 * 3 + 1 = 31, capped at kMaxComputedSize.
      const uint64_t longest =
          (uint64_t(SizeOf(*args[2])) - 1) * std::max(SizeOf(*args[1]) - 1, 1u) + 1;
      return SetType(node, kTypeString,
                     static_cast<uint32_t>(std::min<uint64_t>(longest, kMaxComputedSize)));
    }
    case TExpOp::LTrim:
    case TExpOp::RTrim:
    case TExpOp::AllTrim:
      return SetType(node, kTypeString, SizeOf(*args[1]));
    case TExpOp::Repeat: {
      const TExpToken& times = *args[1];
      // A count known only at run time falls through to the default, the size of args[0].
      if (times.kind != TExpKind::Constant || times.is_null) break;
      // A negative count counts as 0, giving size 1. The count is capped at kMaxComputedSize
      // before multiplying, and size 4 with count 5 gives 3 * 5 + 1 = 16.
      const uint64_t count = static_cast<uint64_t>(std::max<int64_t>(IntegerOf(times), 0));
      const uint64_t size =
          (uint64_t(SizeOf(*args[0])) - 1) * std::min<uint64_t>(count, kMaxComputedSize) + 1;
      return SetType(node, kTypeString,
                     static_cast<uint32_t>(std::min<uint64_t>(size, kMaxComputedSize)));
    }
    default:
      break;
  }
  SetType(node, kTypeString, SizeOf(*args[0]));
}

void TExpressionVerifier::TypeNumericFunction(TExpToken& node) {
  const auto& args = node.args;
  // MOD and RAND take only integers. ROUND and TRUNCATE take an integer count of places after
  // their first argument.
  const bool integers = node.op == TExpOp::Mod || node.op == TExpOp::Rand;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool places = i > 0 && (node.op == TExpOp::Round || node.op == TExpOp::Truncate);
    RequireFamily(*args[i], integers || places ? f::kIntegers : f::kNumeric, true);
  }
  switch (node.op) {
    case TExpOp::Abs:
    case TExpOp::Round:
    case TExpOp::Truncate:
      // ABS, ROUND and TRUNCATE keep their argument's type, or become Float when the argument is
      // the bare NULL keyword.
      if (IsUntypedNull(*args[0])) return SetType(node, kTypeFloat, kWideSize);
      CopyType(node, *args[0]);
      return;
    case TExpOp::Mod: {
      const bool large = args[0]->data_type == kTypeLargeInt || args[1]->data_type == kTypeLargeInt;
      return large ? SetType(node, kTypeLargeInt, kWideSize)
                   : SetType(node, kTypeInteger, kIntegerSize);
    }
    case TExpOp::Ceiling:
    case TExpOp::Floor:
      return SetType(node, kTypeLargeInt, kWideSize);
    case TExpOp::Sign:
      return SetType(node, kTypeInteger, kIntegerSize);
    default:  // the functions of reals
      return SetType(node, kTypeFloat, kWideSize);
  }
}

// A String constant is first read as a date, a time or a timestamp.
void TExpressionVerifier::CheckExtract(TExpToken& node) const {
  // The constant is retyped and its value replaced in the tree, so the date-time check below
  // accepts it. A string that reads as none of the three fails that check.
  TExpToken& value = *node.args[0];
  if (value.kind == TExpKind::Constant && value.data_type == kTypeString && !value.is_null) {
    if (const auto moment = MomentOfText(value.StringValue())) {
      const auto [type, number] = *moment;
      SetType(value, type, type == kTypeTimestamp ? kWideSize : kIntegerSize);
      if (type == kTypeTimestamp) {
        StoreReal(value, number);
      } else {
        StoreInteger(value, static_cast<int64_t>(number));
      }
    }
  }
  RequireFamily(value, f::kDateTime, true);
}

// The value arguments must compare with each other as for =, and at least
// one must be more than the NULL keyword; the result takes the type of the
// first typed one, or of a later one that is larger or has more places.
// Compatibility depends on the types alone, so each value is checked against
// one earlier value of each type.
void TExpressionVerifier::TypeCommon(TExpToken& node, const std::vector<TExpToken*>& values,
                                     std::string_view name) const {
  // A later value replaces common only when it is larger or has more places, so String sizes 11
  // then 21 give 21. earlier_types keeps one value per data type and subtype pair, so each value
  // is checked once against each distinct earlier type.
  const TExpToken* common = nullptr;
  std::vector<const TExpToken*> earlier_types;
  for (const TExpToken* value : values) {
    if (IsUntypedNull(*value)) continue;
    bool new_type = true;
    for (const TExpToken* earlier : earlier_types) {
      RequireFamily(*value, EqualityPartners(*earlier), true);
      new_type = new_type &&
                 (earlier->data_type != value->data_type || earlier->sub_type != value->sub_type);
    }
    if (new_type) earlier_types.push_back(value);
    if (common == nullptr || value->size > common->size || value->scale > common->scale) {
      common = value;
    }
  }
  if (common == nullptr) {
    // Every value is the NULL keyword, so there is no type to take.
    RaiseAt(node, "At least one of the " + std::string(name) +
                      " expression arguments must be a non-NULL value");
  }
  CopyType(node, *common);
}

}  // namespace tessil
