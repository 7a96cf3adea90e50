/*
 * Builds a prepared copy of an expression tree, reading the input only through const references.
 * Subtrees with no column, volatile call or CASE holder are evaluated once and replaced by
 * constants, typed where possible like the value they are compared with. Equality with a text
 * constant and LIKE with a prefix pattern are rewritten into CompareOp nodes carrying a compare
 * length, or into a Boolean constant or a NULL test. PrepareTree makes one TTreePreparer holding
 * the options and prepares from the root.
 */
#include "expr/tree_preparation.h"

#include <optional>
#include <string>

#include "consts/data_types.h"
#include "expr/comparisons.h"
#include "expr/expression_evaluator.h"
#include "expr/node_values.h"
#include "expr/text_chars.h"
#include "expr/tree_predicates.h"
#include "expr/value_conversion.h"

namespace tessil {
namespace {

// compare_length is a uint16_t, so longer texts are left as they are.
constexpr size_t kMaxCompareLength = 65535;
constexpr uint32_t kBooleanSize = 2;

// A comparison may already be a CompareOp, as the rewrites below produce.
bool IsComparison(const TExpToken& node) {
  return (node.kind == TExpKind::BinaryOp || node.kind == TExpKind::CompareOp) &&
         IsComparisonOp(node.op);
}

bool IsLike(const TExpToken& node) {
  return node.kind == TExpKind::ExtendedOp &&
         (node.op == TExpOp::Like || node.op == TExpOp::NotLike);
}

// Calls that must run at every evaluation.
bool IsVolatile(const TExpToken* tree) {
  if (tree == nullptr) return false;
  // A Rand, CurrentGuid or Custom call anywhere beneath makes the whole subtree volatile, so it is
  // never folded.
  if (tree->kind == TExpKind::Function &&
      (tree->op == TExpOp::Rand || tree->op == TExpOp::CurrentGuid || tree->op == TExpOp::Custom)) {
    return true;
  }
  if (IsVolatile(tree->left.get()) || IsVolatile(tree->right.get())) return true;
  for (const auto& arg : tree->args) {
    if (IsVolatile(arg.get())) return true;
  }
  return false;
}

bool IsCaseHolder(const TExpToken& node) {
  return node.kind == TExpKind::Function &&
         (node.op == TExpOp::CaseConditions || node.op == TExpOp::CaseResults);
}

// UPPER (or LOWER) of a column against calls of the same function.
bool ComparesWithoutCase(const TExpToken& node) {
  // The tested value is a comparison's left side or an extended operator's first argument.
  const TExpToken* value = IsComparison(node) ? node.left.get()
                           : node.kind == TExpKind::ExtendedOp && !node.args.empty()
                               ? node.args[0].get()
                               : nullptr;
  if (value == nullptr || !IsCaseFunctionOfColumn(*value)) return false;
  const auto same_call = [value](const TExpToken* other) {
    return other != nullptr && IsCaseFunction(*other) && other->op == value->op;
  };
  if (IsComparison(node)) return same_call(node.right.get());
  // LIKE checks only the pattern, not the escape at args[2]. Other extended operators need every
  // item after the first to be the same call, e.g. UPPER(name) IN (UPPER(a), UPPER('x')). A
  // sub-query IN, or having no item, disqualifies the node.
  const size_t last = IsLike(node) ? 1 : node.args.size() - 1;
  if (node.op == TExpOp::InSubQuery || node.op == TExpOp::NotInSubQuery || last < 1) return false;
  for (size_t i = 1; i <= last; ++i) {
    if (!same_call(node.args[i].get())) return false;
  }
  return true;
}

std::unique_ptr<TExpToken> BooleanConstant(const TExpToken& place, bool value) {
  auto constant = NewNodeAt(place, TExpKind::Constant, TExpOp::None);
  constant->SetBoolean(value);
  constant->text = value ? "TRUE" : "FALSE";
  // The constant replaces `place`, so it takes over its parent.
  constant->parent = place.parent;
  constant->Reserve(kMinDataCapacity);
  return constant;
}

std::unique_ptr<TExpToken> TextConstant(const TExpToken& place, std::string_view text) {
  auto constant = NewNodeAt(place, TExpKind::Constant, TExpOp::None);
  constant->SetString(text);
  constant->text = "'" + std::string(text) + "'";
  return constant;
}

// The literal text before the trailing run of "%" of a pattern whose only
// wildcards are that run; none for any other pattern.
std::optional<std::string> PrefixOfPattern(std::string_view pattern,
                                           std::optional<char32_t> escape) {
  // Walks the pattern a character at a time: an escaped character is literal and a % lengthens the
  // run. A literal after the run, or any _, gives none. With escape !, "ab%%" gives "ab" and
  // "a!%%" gives "a%", while "a%b" and "abc" give none.
  std::string literal;
  size_t run = 0;
  for (size_t offset = 0; offset < pattern.size();) {
    size_t start = offset;
    const char32_t c = NextChar(pattern, offset);
    // An escape as the last character is taken as an ordinary character.
    const bool escaped = escape && c == *escape && offset < pattern.size();
    if (escaped) {
      // start moves past the escape so that only the escaped character is copied.
      start = offset;
      NextChar(pattern, offset);
    } else if (c == '_') {
      return std::nullopt;
    } else if (c == '%') {
      ++run;
      continue;
    }
    if (run > 0) return std::nullopt;
    literal.append(pattern.substr(start, offset - start));
  }
  if (run == 0) return std::nullopt;
  return literal;
}

bool IsTextConstant(const TExpToken* node) {
  return node != nullptr && node->kind == TExpKind::Constant && node->data_type == kTypeString &&
         !node->is_null;
}

class TTreePreparer {
 public:
  TTreePreparer(TEvaluationHost* host, bool no_partial_compare, bool case_insensitive,
                uint32_t locale)
      : host_(host),
        no_partial_compare_(no_partial_compare),
        case_insensitive_(case_insensitive),
        locale_(locale) {}

  // The prepared copy of `node`. `reference`: the tested value a constant
  // here stands opposite; `foldable`: whether `node` itself may fold.
  std::unique_ptr<TExpToken> Prepare(const TExpToken& node, const TExpToken* reference,
                                     bool foldable) {
    // Folds the whole subtree at once; the recursion below reaches only what cannot fold.
    if (foldable && !IsCaseHolder(node) && !HasColumn(&node) && !IsVolatile(&node)) {
      return Fold(node, reference);
    }
    auto copy = CopyNode(node);
    copy->Reserve(kMinDataCapacity);
    const bool comparison = IsComparison(node);
    // A comparison's left side may not fold as a whole, so the tested value stays a node, though
    // its own children still may fold.
    if (node.left) copy->left = Prepare(*node.left, nullptr, !comparison);
    if (node.right)
      copy->right = Prepare(*node.right, comparison ? node.left.get() : nullptr, true);
    // Items of IN and similar operators are typed against the tested value. LIKE's pattern and
    // escape get no reference and stay text.
    const bool tests_items = node.kind == TExpKind::ExtendedOp && !IsLike(node);
    for (size_t i = 0; i < node.args.size(); ++i) {
      const TExpToken* arg = node.args[i].get();
      const TExpToken* arg_reference = tests_items && i > 0 ? node.args[0].get() : nullptr;
      copy->args.push_back(arg == nullptr ? nullptr : Prepare(*arg, arg_reference, true));
    }
    // The children are new nodes, so their parent pointers are set to the copy.
    for (TExpToken* child : {copy->left.get(), copy->right.get()}) {
      if (child != nullptr) child->parent = copy.get();
    }
    for (const auto& arg : copy->args) {
      if (arg != nullptr) arg->parent = copy.get();
    }
    // This is decided on the input node, before the rewrites below replace the copy.
    if (ComparesWithoutCase(node)) copy->no_case = true;
    if (IsLike(*copy)) return PartialLike(std::move(copy));
    if (IsComparison(*copy) && (copy->op == TExpOp::Equal || copy->op == TExpOp::NotEqual)) {
      return PartialEquality(std::move(copy));
    }
    return copy;
  }

 private:
  std::unique_ptr<TExpToken> Fold(const TExpToken& node, const TExpToken* reference) {
    std::unique_ptr<TExpToken> value = CopyTree(&node);
    // Evaluates a copy, so the input subtree is not touched.
    Evaluate(*value, nullptr, host_, locale_);
    auto constant = NewNodeAt(node, TExpKind::Constant, TExpOp::None);
    // The constant keeps the folded expression's source text.
    constant->text = node.text;
    constant->parent = node.parent;
    CopyValue(*constant, *value);
    constant->Reserve(kMinDataCapacity);
    if (reference != nullptr) TakeReferenceType(*constant, *reference);
    return constant;
  }

  // The constant takes the tested value's type when that loses nothing: a
  // number another number's type, a Date or Timestamp the other one's.
  // (Booleans compare with integers as zero or not, so they keep their type.)
  void TakeReferenceType(TExpToken& constant, const TExpToken& reference) const {
    const auto on_timeline = [](uint8_t type) {
      return type == kTypeDate || type == kTypeTimestamp;
    };
    const bool numbers =
        IsNumberClass(ClassOf(constant.data_type)) && IsNumberClass(ClassOf(reference.data_type));
    const bool dates = on_timeline(constant.data_type) && on_timeline(reference.data_type);
    // Only a number against a number, or a Date and a Timestamp either way, is converted; NULLs
    // and matching types are left alone. When ExactValue gives no result, the constant keeps its
    // own type.
    if (constant.is_null || constant.data_type == reference.data_type || !(numbers || dates)) {
      return;
    }
    const std::unique_ptr<TExpToken> converted =
        ExactValue(constant, reference.data_type, reference.sub_type, reference.size,
                   reference.scale, locale_);
    if (converted) CopyValue(constant, *converted);
  }

  std::unique_ptr<TExpToken> PartialEquality(std::unique_ptr<TExpToken> node) const {
    TExpToken& right = *node->right;
    // Only a character-class left side against a non-NULL text constant is rewritten.
    if (!IsTextConstant(&right) || ClassOf(node->left->data_type) != TValueClass::Character) {
      return node;
    }
    const bool no_case = case_insensitive_ || node->no_case;
    std::string text = right.StringValue();
    // A trailing run counts only when it holds the first *. For example, "ab**" has kept 2 and a
    // run, "a*b*" has kept 3 but its first * at 1, so no run, and "***" has kept 0.
    const size_t kept = text.find_last_not_of('*') + 1;  // 0 when all are "*"
    const bool has_run = kept < text.size() && text.find('*') == kept;
    // A case-sensitive equality without a trailing run stays a BinaryOp.
    if ((!no_case && !has_run) || CharCount(text) > kMaxCompareLength) return node;
    node->kind = TExpKind::CompareOp;
    node->no_case = no_case;
    node->compare_length = 0;
    // With no_partial_compare the stars stay in the text as written.
    if (!has_run || no_partial_compare_) return node;
    // When the text is all stars, = becomes TRUE and <> becomes FALSE.
    if (kept == 0) return BooleanConstant(*node, node->op == TExpOp::Equal);
    text.resize(kept);
    right.SetString(text);
    // For example, "ab**" becomes 'ab' with compare_length 2, counted in characters rather than
    // bytes.
    node->compare_length = static_cast<uint16_t>(CharCount(text));
    return node;
  }

  std::unique_ptr<TExpToken> PartialLike(std::unique_ptr<TExpToken> node) const {
    const TExpToken* pattern = node->args[1].get();
    const TExpToken* escape_node = node->args.size() > 2 ? node->args[2].get() : nullptr;
    // The escape must be a constant too; an empty escape string means no escape.
    if (!IsTextConstant(pattern) ||
        (escape_node != nullptr && escape_node->kind != TExpKind::Constant)) {
      return node;
    }
    std::optional<char32_t> escape;
    const std::string escape_text = escape_node == nullptr ? "" : escape_node->StringValue();
    size_t offset = 0;
    if (!escape_text.empty()) escape = NextChar(escape_text, offset);
    const std::optional<std::string> prefix = PrefixOfPattern(pattern->StringValue(), escape);
    if (!prefix || CharCount(*prefix) > kMaxCompareLength) return node;
    const bool like = node->op == TExpOp::Like;
    // A pattern made only of % keeps an empty prefix.
    if (prefix->empty()) return NullTest(std::move(node), like);
    auto compare = NewNodeAt(*node, TExpKind::CompareOp, like ? TExpOp::Equal : TExpOp::NotEqual);
    compare->text = like ? "=" : "<>";
    compare->parent = node->parent;
    compare->data_type = kTypeBoolean;
    compare->size = kBooleanSize;
    compare->no_case = node->no_case;
    // For example, name LIKE 'Sm%' becomes name = 'Sm' with compare_length 2, and NOT LIKE gives
    // <>.
    compare->compare_length = static_cast<uint16_t>(CharCount(*prefix));
    compare->Reserve(kMinDataCapacity);
    // The tested value moves out of the LIKE node, which is then dropped along with its escape.
    compare->left = std::move(node->args[0]);
    compare->right = TextConstant(*pattern, *prefix);
    compare->left->parent = compare->right->parent = compare.get();
    return compare;
  }

  // LIKE '%' holds for every value but NULL: it becomes <> NULL (= NULL for
  // NOT LIKE), which gives the same results as the LIKE.
  static std::unique_ptr<TExpToken> NullTest(std::unique_ptr<TExpToken> node, bool like) {
    // Built as a BinaryOp with no compare length set.
    auto test = NewNodeAt(*node, TExpKind::BinaryOp, like ? TExpOp::NotEqual : TExpOp::Equal);
    test->text = like ? "<>" : "=";
    test->parent = node->parent;
    test->data_type = kTypeBoolean;
    test->size = kBooleanSize;
    test->Reserve(kMinDataCapacity);
    test->left = std::move(node->args[0]);
    test->right = NewNodeAt(*node, TExpKind::Constant, TExpOp::None);
    test->right->SetNull(kTypeUntyped, 0);
    test->right->text = "NULL";
    test->right->Reserve(kMinDataCapacity);
    test->left->parent = test->right->parent = test.get();
    return test;
  }

  TEvaluationHost* host_;
  bool no_partial_compare_;
  bool case_insensitive_;
  uint32_t locale_;
};

}  // namespace

std::unique_ptr<TExpToken> PrepareTree(const TExpToken& tree, TEvaluationHost* host,
                                       bool no_partial_compare, bool case_insensitive,
                                       uint32_t locale) {
  // The root is foldable, so a tree with no column, volatile call or CASE holder becomes a single
  // constant.
  return TTreePreparer(host, no_partial_compare, case_insensitive, locale)
      .Prepare(tree, nullptr, true);
}

}  // namespace tessil
