/*
 * Type-checks a parsed expression tree in place. CheckTree dispatches on the node's kind, and each
 * Check method checks its operands first, so every child is typed before the parent's type,
 * subtype, size and scale are set from it. Comparisons, extended operators and arithmetic first
 * turn a String constant that faces a date or time operand into that type. They then test operand
 * families and pairings. When the caller reads the value as a condition, a bare Boolean-family
 * value node is wrapped as "value = TRUE". Every failure goes through RaiseAt, which never
 * returns, so code after a failing Require call is never reached.
 */
#include "expr/expression_verifier.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "consts/data_types.h"
#include "engine/core/data_engine.h"
#include "expr/arithmetic.h"
#include "expr/node_values.h"
#include "expr/text_forms.h"

namespace tessil {
namespace {

// The size given to every node that MakeBoolean types.
constexpr uint32_t kBooleanSize = 2;
// Comparisons with <, >, <= and >= take text, BLOBs, dates and times, and
// numbers; no Booleans or bytes.
constexpr TTypeSet kOrdered =
    families::kStrings | families::kAnyBlob | families::kDateTime | families::kNumeric;

// Used for NOT, AND/OR, comparisons, extended operators and the "= TRUE" node of RewriteCondition.
void MakeBoolean(TExpToken& node) {
  node.data_type = kTypeBoolean;
  node.sub_type = kSubTypeNone;
  node.size = kBooleanSize;
  node.scale = 0;
}

void SetType(TExpToken& node, uint8_t data_type, uint8_t sub_type, uint32_t size, uint8_t scale) {
  node.data_type = data_type;
  node.sub_type = sub_type;
  node.size = size;
  node.scale = scale;
}

// Stored size from the data type table, or 0 when the type is not listed.
uint32_t FixedSizeOf(uint8_t data_type) {
  const TDataTypeInfo* info = FindDataType(data_type);
  return info == nullptr ? 0 : info->stored_size;
}

// The size of a concatenation: both texts and one terminator.
uint32_t ConcatenatedSize(const TExpToken& left, const TExpToken& right) {
  // Each size counts its own terminator, so one is dropped, and a size of 0 counts as just a
  // terminator: sizes 10 and 5 give 14, sizes 0 and 6 give 6. The sum is taken in 64 bits so two
  // large sizes cannot wrap before the cap.
  const uint64_t size = uint64_t(std::max(left.size, 1u)) + std::max(right.size, 1u) - 1;
  return static_cast<uint32_t>(std::min<uint64_t>(size, kMaxComputedSize));
}

// The types that, with `op`, combine with a left operand of type `left`
// (or, when `left` is null, that combine with anything at all on the left).
TTypeSet ArithmeticPartners(TExpOp op, const TExpToken* left) {
  TTypeSet partners = 0;
  // Every pair of single type-name bits is tried. With a fixed left type the outer loop only
  // repeats the same tests and the bits of right position b are gathered; otherwise each left bit
  // a that accepts at least one right type is gathered.
  for (unsigned a = 0; a < type_names::kNameCount; ++a) {
    for (unsigned b = 0; b < type_names::kNameCount; ++b) {
      const uint8_t left_type = left != nullptr ? left->data_type : TypeOfName(1u << a).data_type;
      const uint8_t right_type = TypeOfName(1u << b).data_type;
      if (FindArithmeticRule(op, left_type, right_type) == TArithmeticRule::None) continue;
      partners |= left != nullptr ? 1u << b : 1u << a;
    }
  }
  return partners;
}

bool IsCurrency(const TExpToken& node) {
  return node.data_type == kTypeFloat && node.sub_type == kSubTypeCurrency;
}

}  // namespace

void BindColumn(TExpToken& column, const TColumnBinding& binding) {
  column.field_no = binding.field_no;
  column.data_type = binding.data_type;
  column.sub_type = binding.sub_type;
  column.size = binding.size;
  column.scale = binding.scale;
}

void TExpressionVerifier::CheckTree(std::unique_ptr<TExpToken>& slot, TExpToken* parent,
                                    bool condition) {
  TExpToken& node = *slot;
  // The parent is set before the checks so that RewriteCondition can give it to the wrapping "="
  // node.
  node.parent = parent;
  switch (node.kind) {
    case TExpKind::UnaryOp:
      CheckUnary(node);
      break;
    case TExpKind::BinaryOp:
    case TExpKind::CompareOp:
      if (node.op == TExpOp::And || node.op == TExpOp::Or) {
        CheckLogical(node);
      } else if (IsComparisonOp(node.op)) {
        CheckComparison(node);
      } else {
        CheckArithmetic(node);
      }
      break;
    case TExpKind::ExtendedOp:
      CheckExtended(node);
      break;
    case TExpKind::Column:
      CheckColumn(node);
      break;
    case TExpKind::Function:
      CheckFunction(node);
      break;
    // A constant keeps the type it already carries.
    case TExpKind::Constant:
      break;
    default:
      RaiseAt(node, "Invalid expression " + node.text + " found in " + error_.description);
  }
  // The rewrite runs after typing because it tests the node's family; afterwards the slot holds
  // the new "=" node.
  if (condition) RewriteCondition(slot);
}

void TExpressionVerifier::CheckUnary(TExpToken& node) {
  if (node.op == TExpOp::Not) {
    // Checked as a condition so that a bare value under NOT becomes "= TRUE"; an untyped NULL
    // passes.
    CheckTree(node.left, &node, true);
    RequireFamily(*node.left, families::kCondition, true);
    return MakeBoolean(node);
  }
  // Any other unary operator takes only numeric operands, with no NULL allowed, and copies the
  // operand's whole type, so a negated Currency or BCD value keeps its subtype and scale.
  CheckTree(node.left, &node, false);
  RequireFamily(*node.left, families::kNumeric, false);
  const TExpToken& operand = *node.left;
  SetType(node, operand.data_type, operand.sub_type, operand.size, operand.scale);
}

void TExpressionVerifier::CheckLogical(TExpToken& node) {
  CheckTree(node.left, &node, true);
  CheckTree(node.right, &node, true);
  RequireFamily(*node.left, families::kCondition, true);
  RequireFamily(*node.right, families::kCondition, true);
  MakeBoolean(node);
}

void TExpressionVerifier::CheckComparison(TExpToken& node) {
  CheckTree(node.left, &node, false);
  CheckTree(node.right, &node, false);
  // Conversion comes before the family tests, so a String constant opposite a Date column is
  // already a Date when it is tested.
  ConvertDateConstant(*node.left, *node.right);
  const bool equality = node.op == TExpOp::Equal || node.op == TExpOp::NotEqual;
  // = and <> accept kComparable, while <, >, <= and >= accept kOrdered.
  const TTypeSet family = equality ? families::kComparable : kOrdered;
  RequireFamily(*node.left, family, true);
  RequireFamily(*node.right, family, true);
  RequirePartner(*node.left, *node.right);
  MakeBoolean(node);
}

void TExpressionVerifier::CheckArithmetic(TExpToken& node) {
  CheckTree(node.left, &node, false);
  CheckTree(node.right, &node, false);
  ConvertDateConstant(*node.left, *node.right);
  const TExpToken& left = *node.left;
  const TExpToken& right = *node.right;
  // The result takes the typed operand's type; when both operands are untyped NULLs, the result is
  // untyped too.
  if (IsUntypedNull(left) || IsUntypedNull(right)) {
    const TExpToken& typed = IsUntypedNull(left) ? right : left;
    return SetType(node, typed.data_type, typed.sub_type, typed.size, typed.scale);
  }
  const TArithmeticRule rule = FindArithmeticRule(node.op, left.data_type, right.data_type);
  // RaiseNoArithmetic never returns, so rule is valid below.
  if (rule == TArithmeticRule::None) RaiseNoArithmetic(node);
  const uint8_t type = ResultTypeOf(rule);
  // Default result is the rule's type at its table size with no subtype and scale 0; the switch
  // then adjusts it.
  SetType(node, type, kSubTypeNone, FixedSizeOf(type), 0);
  switch (rule) {
    case TArithmeticRule::Concat:
      node.size = ConcatenatedSize(left, right);
      break;
    case TArithmeticRule::BlobConcat:
      node.sub_type = kSubTypeMemo;
      break;
    case TArithmeticRule::BcdArithmetic:
    case TArithmeticRule::BcdQuotient:
      // The larger scale among the BCD operands, with a non-BCD operand counting 0: a BCD of scale
      // 2 plus an integer gives 2, and scales 2 and 4 give 4.
      node.scale = std::max(left.data_type == kTypeBcd ? left.scale : uint8_t{0},
                            right.data_type == kTypeBcd ? right.scale : uint8_t{0});
      break;
    default:
      // A Float result keeps the Currency subtype when either operand is Currency, except for Mod.
      if (type == kTypeFloat && node.op != TExpOp::Mod && (IsCurrency(left) || IsCurrency(right))) {
        node.sub_type = kSubTypeCurrency;
      }
  }
}

// Names the operand that has no partner: the right one when the left one
// takes some right operand with this operator, else the left one.
void TExpressionVerifier::RaiseNoArithmetic(const TExpToken& node) const {
  const TTypeSet partners = ArithmeticPartners(node.op, node.left.get());
  // When the left type pairs with some right type, the right operand is tested against exactly
  // those types, so the message lists them.
  if (partners != 0) RequireFamily(*node.right, partners, false);
  // Otherwise the left operand is tested against every type that has any right partner. Neither
  // test lets an untyped NULL pass.
  RequireFamily(*node.left, ArithmeticPartners(node.op, nullptr), false);
  // Reached when each operand is valid on its own side but the pair is not.
  RaiseAt(node, "Invalid expression " + node.text + " found in " + error_.description);
}

void TExpressionVerifier::CheckExtended(TExpToken& node) {
  for (auto& arg : node.args)
    CheckTree(arg, &node, false);
  // args[0] is the value under test; the rest are its pattern or list.
  TExpToken& value = *node.args[0];
  if (node.op == TExpOp::Like || node.op == TExpOp::NotLike) {
    // For LIKE every argument, the value included, must be character data; an untyped NULL passes.
    for (const auto& arg : node.args)
      RequireFamily(*arg, families::kCharacter, true);
  } else {
    RequireFamily(value, families::kComparable, true);
    for (size_t i = 1; i < node.args.size(); ++i) {
      // Each list entry is converted and paired against the value on its own.
      ConvertDateConstant(value, *node.args[i]);
      RequirePartner(value, *node.args[i]);
    }
  }
  MakeBoolean(node);
}

void TExpressionVerifier::CheckColumn(TExpToken& node) {
  // A "*" with no sub-query is the argument of COUNT(*) and stays unbound.
  if (node.column_name == "*" && node.query == nullptr) return;  // COUNT(*)
  // Fails as "Expected column" when no binding callback is set or the callback rejects the name.
  if (!binding_ || !binding_(node)) RaiseExpectedKind(node, TExpKind::Column);
}

void TExpressionVerifier::RewriteCondition(std::unique_ptr<TExpToken>& slot) const {
  TExpToken& node = *slot;
  const bool value_node = node.kind == TExpKind::Column || node.kind == TExpKind::Constant ||
                          node.kind == TExpKind::Function;
  // Only columns, constants and function calls are wrapped, and an untyped NULL is not, so WHERE
  // Active becomes Active = TRUE.
  if (!value_node || !InFamily(node, families::kCondition, false)) return;
  // The new nodes take the old node's position for error reports.
  auto equal = NewNodeAt(node, TExpKind::BinaryOp, TExpOp::Equal);
  equal->text = "=";
  equal->parent = node.parent;
  MakeBoolean(*equal);
  equal->right = NewNodeAt(node, TExpKind::Constant, TExpOp::None);
  equal->right->SetBoolean(true);
  equal->right->text = "TRUE";
  equal->right->parent = equal.get();
  // node stays valid through the moves because only its owning pointer moves: from slot into
  // equal->left, then the new node into slot.
  node.parent = equal.get();
  equal->left = std::move(slot);
  slot = std::move(equal);
}

void TExpressionVerifier::ConvertDateConstant(TExpToken& value, TExpToken& other) const {
  // True when `dated` is a date or time type and `text` is a String constant.
  const auto text_opposite_date = [](const TExpToken& dated, const TExpToken& text) {
    return (TypeNameOf(dated) & families::kDateTime) != 0 && text.kind == TExpKind::Constant &&
           text.data_type == kTypeString;
  };
  // Only one side is converted, with the value side tested first as the dated one.
  if (text_opposite_date(value, other)) return ConvertTextConstant(other, value.data_type);
  if (text_opposite_date(other, value)) ConvertTextConstant(value, other.data_type);
}

// The String constant `constant` (NULL when it is the empty literal) becomes
// a Date, Time or Timestamp; text that is none fails naming the type.
void TExpressionVerifier::ConvertTextConstant(TExpToken& constant, uint8_t data_type) const {
  // A NULL String is converted from 0.0 and marked NULL again after retyping, so it becomes a NULL
  // of the date type.
  const bool was_null = constant.is_null;
  const std::optional<double> converted =
      was_null ? std::optional(0.0) : DateTimeValueOf(data_type, constant.StringValue());
  if (!converted) {
    const char* name = data_type == kTypeDate   ? "Date"
                       : data_type == kTypeTime ? "Time"
                                                : "Timestamp";
    RaiseAt(constant, std::string("Expected ") + name + " but instead found " + constant.text +
                          " in " + error_.description);
  }
  SetType(constant, data_type, kSubTypeNone, FixedSizeOf(data_type), 0);
  // Timestamps are stored as reals; Dates and Times are stored as integers, truncated toward zero
  // by the cast.
  if (data_type == kTypeTimestamp) {
    StoreReal(constant, *converted);
  } else {
    StoreInteger(constant, static_cast<int64_t>(*converted));
  }
  if (was_null) StoreNull(constant);
}

// `other` must be of a type that = compares with `value`'s.
void TExpressionVerifier::RequirePartner(const TExpToken& value, TExpToken& other) const {
  // Against an untyped NULL any type is accepted.
  if (IsUntypedNull(value)) return;
  RequireFamily(other, EqualityPartners(value), true);
}

void TExpressionVerifier::RequireColumn(const TExpToken& node) const {
  if (node.kind != TExpKind::Column) RaiseExpectedKind(node, TExpKind::Column);
}

void TExpressionVerifier::RequireConstant(const TExpToken& node) const {
  if (node.kind != TExpKind::Constant) RaiseExpectedKind(node, TExpKind::Constant);
}

void TExpressionVerifier::RaiseExpectedKind(const TExpToken& node, TExpKind kind) const {
  RaiseAt(node, "Expected " + std::string(KindName(kind)) + " but instead found " + node.text +
                    " in " + error_.description);
}

void TExpressionVerifier::RequireFamily(const TExpToken& node, TTypeSet family,
                                        bool null_passes) const {
  if (InFamily(node, family, null_passes)) return;
  RaiseAt(node, "Expected " + TypeListText(family) + " expression but instead found " + node.text +
                    " in " + error_.description);
}

void TExpressionVerifier::RaiseAt(const TExpToken& node, std::string_view message) const {
  // The error carries the context's code, database and table, the message, and the node's line and
  // column.
  TDataEngine::Instance().RaiseError(error_.code, {.database = error_.database,
                                                   .table = error_.table,
                                                   .detail = message,
                                                   .line = node.line,
                                                   .column = node.column});
}

}  // namespace tessil
