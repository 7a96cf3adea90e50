// Helpers shared by the expression tests: a compact prefix form of a tree to
// compare against, and parsing that catches the engine error.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "consts/data_types.h"
#include "consts/error_codes.h"
#include "engine/core/engine_error.h"
#include "expr/exp_token.h"
#include "expr/expression_parser.h"
#include "expr/parse_options.h"

namespace tessil::test {

// What a failed parse raised.
struct TParseFailure {
  uint16_t code = 0;
  std::string detail;
  uint32_t line = 0;
  uint32_t column = 0;
};

inline constexpr TParseOptions kFilterOptions{TParseOption::poExtended};
inline constexpr TParseOptions kAllOptions{TParseOption::poAggregates, TParseOption::poStar,
                                           TParseOption::poExtended,   TParseOption::poParams,
                                           TParseOption::poSubQuery,   TParseOption::poQualified};

inline std::string OperatorName(TExpOp op) {
  switch (op) {
    case TExpOp::Equal:
      return "=";
    case TExpOp::NotEqual:
      return "<>";
    case TExpOp::Greater:
      return ">";
    case TExpOp::Less:
      return "<";
    case TExpOp::GreaterEqual:
      return ">=";
    case TExpOp::LessEqual:
      return "<=";
    case TExpOp::Not:
      return "NOT";
    case TExpOp::And:
      return "AND";
    case TExpOp::Or:
      return "OR";
    case TExpOp::Negate:
    case TExpOp::Subtract:
      return "-";
    case TExpOp::Positive:
    case TExpOp::Add:
      return "+";
    case TExpOp::Multiply:
      return "*";
    case TExpOp::Divide:
      return "/";
    case TExpOp::Mod:
      return "MOD";
    case TExpOp::Like:
      return "LIKE";
    case TExpOp::NotLike:
      return "NOT LIKE";
    case TExpOp::In:
      return "IN";
    case TExpOp::NotIn:
      return "NOT IN";
    case TExpOp::InSubQuery:
      return "IN-SELECT";
    case TExpOp::NotInSubQuery:
      return "NOT IN-SELECT";
    case TExpOp::Between:
      return "BETWEEN";
    case TExpOp::NotBetween:
      return "NOT BETWEEN";
    case TExpOp::CaseConditions:
      return "WHEN";
    case TExpOp::CaseResults:
      return "THEN";
    default:
      return "#" + std::to_string(static_cast<int>(op));
  }
}

inline std::string ConstantShape(const TExpToken& node) {
  if (node.is_null) return "NULL";
  std::ostringstream out;
  switch (node.data_type) {
    case kTypeString:
      return "'" + node.StringValue() + "'";
    case kTypeBoolean:
      return node.IntegerValue() != 0 ? "TRUE" : "FALSE";
    case kTypeLargeInt:
      return std::to_string(node.IntegerValue()) + "L";
    case kTypeFloat:
      out << node.FloatValue() << "F";
      return out.str();
    default:
      return std::to_string(node.IntegerValue());
  }
}

// The tree as a prefix form: "(OR (= a 1) (NOT b))", constants as values
// ('text', 5, 5L for LargeInt, 1.5F for Float, TRUE, NULL), columns as
// [table.]name, functions by their text, CASE holders as WHEN and THEN.
inline std::string Shape(const TExpToken* tree) {
  if (tree == nullptr) return "_";
  switch (tree->kind) {
    case TExpKind::Column:
      if (tree->column_name.empty() && !tree->text.empty()) return "{" + tree->text + "}";
      return tree->table_name.empty() ? tree->column_name
                                      : tree->table_name + "." + tree->column_name;
    case TExpKind::Constant:
      return ConstantShape(*tree);
    default:
      break;
  }
  std::string head =
      tree->kind == TExpKind::Function && !tree->text.empty() ? tree->text : OperatorName(tree->op);
  std::string text = "(" + head;
  for (const TExpToken* child : {tree->left.get(), tree->right.get()}) {
    if (child != nullptr) text += " " + Shape(child);
  }
  for (const auto& arg : tree->args)
    text += " " + Shape(arg.get());
  return text + ")";
}

// Parses `text` as a whole condition with `options` (a "SQL statement" error
// context).
inline std::unique_ptr<TExpToken> ParseSql(std::string_view text,
                                           TParseOptions options = kAllOptions,
                                           TExpressionOwner* owner = nullptr) {
  TExpressionParser parser(owner);
  return parser.ParseText(text, options);
}

// The failure of parsing `text` with `parser`'s error context; code 0 when
// the parse succeeded.
inline TParseFailure FailureOf(TExpressionParser& parser, std::string_view text,
                               TParseOptions options) {
  try {
    parser.ParseText(text, options);
  } catch (const ETESSILEngineError& error) {
    return {error.ErrorCode(), error.ErrorDetail(), error.ErrorLine(), error.ErrorColumn()};
  }
  return {};
}

}  // namespace tessil::test
