/*
 * Rebuilds source text from a tree by recursion through TreeText, which dispatches on node kind to
 * helpers for operators, extended operators, CASE and functions. Each child goes through Operand,
 * which compares the child's parse level with the least level its position reads and adds
 * parentheses when the child binds more loosely. Operator levels come from OperatorRank. Function
 * argument levels come from the function table, so only operands that would otherwise parse into
 * another tree are wrapped.
 */
#include "expr/tree_text.h"

#include "engine/core/names.h"
#include "expr/exp_token.h"
#include "expr/function_table.h"
#include "expr/sql_types.h"

namespace tessil {
namespace {

// The parse levels, loosest first: an operand printed where a tighter level
// is read needs parentheses.
enum class TRank : uint8_t {
  // Operand and BinaryText rely on this order: a lower value binds more loosely.
  Condition,
  Conjunction,
  Negation,
  Comparison,
  Sum,
  Product,
  Signed,
  Primary,
};

TRank OperatorRank(TExpOp op) {
  switch (op) {
    case TExpOp::Or:
      return TRank::Condition;
    case TExpOp::And:
      return TRank::Conjunction;
    case TExpOp::Add:
    case TExpOp::Subtract:
      return TRank::Sum;
    case TExpOp::Multiply:
    case TExpOp::Divide:
    case TExpOp::Mod:
      return TRank::Product;
    default:
      return TRank::Comparison;
  }
}

TRank RankOf(const TExpToken& node) {
  switch (node.kind) {
    case TExpKind::UnaryOp:
      return node.op == TExpOp::Not ? TRank::Negation : TRank::Signed;
    case TExpKind::BinaryOp:
    case TExpKind::CompareOp:
      return OperatorRank(node.op);
    case TExpKind::ExtendedOp:
      return TRank::Comparison;
    default:
      return TRank::Primary;
  }
}

TRank RankOf(TArgLevel level) {
  switch (level) {
    case TArgLevel::Condition:
      return TRank::Condition;
    case TArgLevel::Sum:
      return TRank::Sum;
    default:
      return TRank::Primary;
  }
}

// `node` printed where level `least` is read.
std::string Operand(const TExpToken* node, TRank least) {
  if (node == nullptr) return {};
  const std::string text = TreeText(node);
  // For example, a + b printed as an operand of * has rank Sum, which is below Product, so it
  // prints as "(a + b)".
  return RankOf(*node) < least ? "(" + text + ")" : text;
}

const TExpToken* ArgAt(const TExpToken& node, size_t index) {
  return index < node.args.size() ? node.args[index].get() : nullptr;
}

// Comparisons do not repeat, the other operators associate to the left.
std::string BinaryText(const TExpToken& node) {
  const TRank rank = OperatorRank(node.op);
  // The left side of a comparison reads at Sum, so a comparison nested there is wrapped.
  const TRank left_least = rank == TRank::Comparison ? TRank::Sum : rank;
  // The right side needs one level tighter. Then (a - b) - c prints bare, while the right operand
  // of a - (b - c) keeps its parentheses. OperatorRank never returns Primary, so the result stays
  // within the enum.
  const TRank right_least = static_cast<TRank>(static_cast<int>(rank) + 1);
  std::string text = Operand(node.left.get(), left_least) + " " + node.text;
  // IS [NOT] NULL holds its NULL in a constant without text.
  const TExpToken* right = node.right.get();
  if (right != nullptr && right->kind == TExpKind::Constant && right->text.empty()) return text;
  return text + " " + Operand(right, right_least);
}

std::string ExtendedText(const TExpToken& node) {
  // Argument 0 is the tested value, and the other arguments follow it in source order.
  std::string text = Operand(ArgAt(node, 0), TRank::Sum) + " " + node.text;
  switch (node.op) {
    case TExpOp::Between:
    case TExpOp::NotBetween:
      return text + " " + Operand(ArgAt(node, 1), TRank::Sum) + " AND " +
             Operand(ArgAt(node, 2), TRank::Sum);
    case TExpOp::In:
    case TExpOp::NotIn:
      text += " (";
      for (size_t i = 1; i < node.args.size(); ++i) {
        text += (i > 1 ? " , " : "") + Operand(ArgAt(node, i), TRank::Sum);
      }
      return text + ")";
    case TExpOp::InSubQuery:
    case TExpOp::NotInSubQuery:
      // The subquery is always inside its own parentheses, so no level check is needed.
      return text + " (" + TreeText(ArgAt(node, 1)) + ")";
    default:  // LIKE, NOT LIKE
      text += " " + Operand(ArgAt(node, 1), TRank::Sum);
      // The escape is read at Primary, so any operator there gets parentheses.
      if (node.args.size() > 2) text += " ESCAPE " + Operand(ArgAt(node, 2), TRank::Primary);
      return text;
  }
}

// CASE prints as written, searched form: an operand has become part of each
// condition.
std::string CaseText(const TExpToken& node) {
  const TExpToken* conditions = ArgAt(node, 0);
  const TExpToken* results = ArgAt(node, 1);
  // Without both holders, only the node's own text is printed.
  if (conditions == nullptr || results == nullptr) return node.text;
  std::string text = node.text;
  for (size_t i = 0; i < conditions->args.size(); ++i) {
    text += " WHEN " + TreeText(ArgAt(*conditions, i)) + " THEN " + TreeText(ArgAt(*results, i));
  }
  // The result at the index equal to the condition count is the ELSE result, when there is one.
  const TExpToken* otherwise = ArgAt(*results, conditions->args.size());
  if (otherwise != nullptr) text += " ELSE " + TreeText(otherwise);
  return text + " END";
}

std::string CastTypeText(const TExpToken& node) {
  std::string text(SqlTypeName(node.data_type, node.sub_type));
  // With no second argument, the type name gets the size text appended only when the size is
  // nonzero.
  if (ArgAt(node, 1) == nullptr) return node.size == 0 ? text : text + SqlTypeSize(node);
  text += "(" + Operand(ArgAt(node, 1), TRank::Primary);
  if (ArgAt(node, 2) != nullptr) text += "," + Operand(ArgAt(node, 2), TRank::Primary);
  return text + ")";
}

std::string ArgumentsText(const TExpToken& node) {
  const TFunctionInfo* info = FindFunction(node.op);
  std::string text;
  for (size_t i = 0; i < node.args.size(); ++i) {
    // For an unknown function every argument is read at Condition, the loosest level, so none gets
    // parentheses.
    const TRank least = info == nullptr ? TRank::Condition : RankOf(ArgLevel(*info, i));
    text += (i > 0 ? "," : "") + Operand(ArgAt(node, i), least);
  }
  return text;
}

std::string FunctionText(const TExpToken& node) {
  const size_t op = static_cast<size_t>(node.op);
  std::string inside;
  if (node.op == TExpOp::Case) return CaseText(node);
  if (node.op >= TExpOp::LTrim && node.op <= TExpOp::AllTrim && node.args.size() == 2) {
    // TRIM names its side; LTRIM, RTRIM and ALLTRIM hold an inserted blank.
    const std::string string = Operand(ArgAt(node, 1), TRank::Sum);
    // TRIM prints the side word, indexed by the operation's distance from LTrim, then argument 0
    // and the string. The other forms print only argument 1, since argument 0 is the inserted
    // blank.
    inside = SameName(node.text, "TRIM")
                 ? std::string(kTrimWords[op - static_cast<size_t>(TExpOp::LTrim)]) + " " +
                       Operand(ArgAt(node, 0), TRank::Primary) + "," + string
                 : string;
  } else if (node.op == TExpOp::Cast) {
    inside = Operand(ArgAt(node, 0), TRank::Condition) + "," + CastTypeText(node);
  } else if (node.op >= TExpOp::ExtractYear && node.op <= TExpOp::ExtractMSecond) {
    // The part word is indexed by the operation's distance from ExtractYear.
    inside = std::string(kExtractParts[op - static_cast<size_t>(TExpOp::ExtractYear)]) + "," +
             Operand(ArgAt(node, 0), TRank::Sum);
  } else {
    inside = ArgumentsText(node);
  }
  return node.text + "(" + inside + ")";
}

}  // namespace

std::string TreeText(const TExpToken* tree) {
  if (tree == nullptr) return {};
  switch (tree->kind) {
    case TExpKind::UnaryOp:
      // A sign's text already holds its operand.
      if (tree->op != TExpOp::Not) return tree->text;
      // NOT reads at Comparison, so NOT (a AND b) keeps its parentheses while NOT a = b needs
      // none.
      return tree->text + " " + Operand(tree->left.get(), TRank::Comparison);
    case TExpKind::BinaryOp:
    case TExpKind::CompareOp:
      return BinaryText(*tree);
    case TExpKind::ExtendedOp:
      return ExtendedText(*tree);
    case TExpKind::Function:
      return FunctionText(*tree);
    default:
      // A null constant without text prints as NULL, and every other leaf prints its text as
      // written.
      if (tree->text.empty() && tree->is_null) return "NULL";
      return tree->text;
  }
}

}  // namespace tessil
