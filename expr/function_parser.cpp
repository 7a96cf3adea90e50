/*
 * Parses a built-in function's argument list after its name, building a Function node whose
 * arguments come from the enclosing expression parser at the level each form needs (condition, sum
 * or primary). The TFunctionInfo form picks the path: optional parentheses, CASE, aggregates,
 * COALESCE lists, the TRIM and EXTRACT keyword forms, CAST with a data type, or a table of
 * argument slots with separators. The node gets the table's result type and size when it is
 * created. Custom functions take exactly their declared count of comma-separated condition
 * arguments.
 */
#include "expr/function_parser.h"

#include "consts/data_types.h"
#include "expr/expression_owner.h"
#include "expr/expression_parser.h"
#include "expr/sql_types.h"

namespace tessil {
namespace {

constexpr std::string_view kTrimWordList = "LEADING, TRAILING, or BOTH";

// Counts left, right and every argument recursively; CASE reports this count for each copy of its
// operand.
uint32_t CountNodes(const TExpToken* tree) {
  if (tree == nullptr) return 0;
  uint32_t count = 1 + CountNodes(tree->left.get()) + CountNodes(tree->right.get());
  for (const auto& arg : tree->args)
    count += CountNodes(arg.get());
  return count;
}

}  // namespace

std::unique_ptr<TExpToken> TFunctionParser::Parse(const TFunctionInfo& info,
                                                  TParseOptions options) {
  parser_.MarkExpression();
  // Moves past the function name.
  parser_.NextToken();
  auto node = parser_.NewNode(TExpKind::Function, info.op);
  node->data_type = info.result_type;
  node->size = info.result_size;
  // Every argument parses with the operand form of the caller's options.
  const TParseOptions arg_options = options.ForOperand();
  switch (info.form) {
    case TFunctionForm::NoArgs:
      ParseOptionalParentheses(*node, false, arg_options);
      break;
    case TFunctionForm::Rand:
      ParseOptionalParentheses(*node, true, arg_options);
      break;
    case TFunctionForm::Case:
      ParseCase(*node, arg_options);
      break;
    default:
      parser_.NeedSymbol('(');
      ParseArguments(*node, info, arg_options);
      parser_.NeedSymbol(')');
  }
  return node;
}

std::unique_ptr<TExpToken> TFunctionParser::ParseCustom(const TCustomFunctionSignature& signature,
                                                        TParseOptions options) {
  parser_.MarkExpression();
  parser_.NextToken();
  auto node = parser_.NewNode(TExpKind::Function, TExpOp::Custom);
  node->data_type = signature.data_type;
  node->sub_type = signature.sub_type;
  node->size = signature.size;
  node->scale = signature.scale;
  parser_.NeedSymbol('(');
  // Exactly param_count arguments; with 0 the "()" is still required.
  for (uint32_t i = 0; i < signature.param_count; ++i) {
    if (i > 0) parser_.NeedSymbol(',');
    node->args.push_back(parser_.ParseCondition(options.ForOperand()));
  }
  parser_.NeedSymbol(')');
  return node;
}

void TFunctionParser::ParseArguments(TExpToken& node, const TFunctionInfo& info,
                                     TParseOptions options) {
  switch (info.form) {
    case TFunctionForm::Aggregate: {
      const bool count = info.op == TExpOp::Count;
      // Only COUNT lets "*" stand as its argument.
      node.args.push_back(parser_.ParseSum(count ? options.With(TParseOption::poStar) : options));
      break;
    }
    case TFunctionForm::Coalesce:
      // One or more arguments, each at condition level.
      do {
        node.args.push_back(parser_.ParseCondition(options));
      } while (parser_.SkipSymbol(','));
      break;
    case TFunctionForm::ShortTrim: {
      // A blank constant goes first so that the arguments match TRIM's (c, s) layout.
      auto blank = NewNodeAt(node, TExpKind::Constant, TExpOp::None);
      blank->SetString(" ");
      blank->text = " ";
      node.args.push_back(std::move(blank));
      node.args.push_back(parser_.ParseSum(options));
      break;
    }
    case TFunctionForm::Trim:
      ParseTrim(node, options);
      break;
    case TFunctionForm::Extract:
      ParseExtract(node, options);
      break;
    case TFunctionForm::Cast:
      node.args.push_back(parser_.ParseCondition(options));
      NeedSeparator("AS");
      // The type is parsed onto the CAST node itself; its length or precision and scale go into
      // args 1 and 2 after the value in args 0.
      ParseDataType(node, options, false);
      break;
    default:
      ParseSlots(node, info, options);
  }
}

void TFunctionParser::ParseSlots(TExpToken& node, const TFunctionInfo& info,
                                 TParseOptions options) {
  // The arguments of IF are conditions, so extended comparisons may stand there.
  if (info.op == TExpOp::If) options = options.With(TParseOption::poExtended);
  for (size_t i = 0; i < info.slot_count; ++i) {
    const TArgSlot& slot = info.slots[i];
    if (i > 0 && slot.optional && !SkipSeparator(slot.separator)) return;
    if (i > 0 && !slot.optional) NeedSeparator(slot.separator);
    node.args.push_back(ParseArgument(slot.level, options));
  }
}

// TRIM(LEADING|TRAILING|BOTH c FROM s): args (c, s).
void TFunctionParser::ParseTrim(TExpToken& node, TParseOptions options) {
  // The op is LTrim offset by the matched word's position in kTrimWords.
  ParseKeywordChoice(node, kTrimWords, TExpOp::LTrim, kTrimWordList);
  node.args.push_back(parser_.ParsePrimary(options));
  NeedSeparator("FROM");
  node.args.push_back(parser_.ParseSum(options));
}

// EXTRACT(part FROM x): the part is the code, x the one argument.
void TFunctionParser::ParseExtract(TExpToken& node, TParseOptions options) {
  ParseKeywordChoice(node, kExtractParts, TExpOp::ExtractYear, kExtractPartList);
  NeedSeparator("FROM");
  node.args.push_back(parser_.ParseSum(options));
}

// CASE [operand] WHEN x THEN y ... [ELSE z] END: args are the holder of the
// conditions and the holder of the results, which has one entry more (the
// ELSE value, NULL when absent). With an operand each condition is
// "copy of operand = x".
void TFunctionParser::ParseCase(TExpToken& node, TParseOptions options) {
  auto conditions = NewNodeAt(node, TExpKind::Function, TExpOp::CaseConditions);
  auto results = NewNodeAt(node, TExpKind::Function, TExpOp::CaseResults);
  std::unique_ptr<TExpToken> operand;
  // Without a leading WHEN the next condition is the CASE operand.
  if (!parser_.TokenIsKeyword("WHEN")) operand = parser_.ParseCondition(options);
  const uint32_t operand_size = CountNodes(operand.get());
  parser_.ExpectKeyword("WHEN");
  while (parser_.SkipKeyword("WHEN")) {
    auto condition = parser_.ParseCondition(options);
    if (operand != nullptr) {
      // Each WHEN adds a copy of the operand, so its node count is reported once per copy.
      parser_.CountCopiedNodes(operand_size);
      // Every condition gets its own copy of the operand: CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b'
      // END gives conditions (x = 1, x = 2) and results ('a', 'b', NULL). The parsed operand
      // itself is never placed in the tree.
      auto equal = NewNodeAt(*condition, TExpKind::BinaryOp, TExpOp::Equal);
      equal->text = "=";
      equal->data_type = kTypeBoolean;
      equal->size = FindDataType(kTypeBoolean)->stored_size;
      equal->left = CopyTree(operand.get());
      equal->right = std::move(condition);
      condition = std::move(equal);
    }
    conditions->args.push_back(std::move(condition));
    if (!parser_.SkipKeyword("THEN")) parser_.RaiseExpected("THEN");
    results->args.push_back(parser_.ParseCondition(options));
  }
  if (parser_.SkipKeyword("ELSE")) {
    results->args.push_back(parser_.ParseCondition(options));
  } else {
    // Without ELSE an untyped NULL is appended, so results always hold one entry more than
    // conditions.
    auto null = NewNodeAt(node, TExpKind::Constant, TExpOp::None);
    null->SetNull(kTypeUntyped, 0);
    results->args.push_back(std::move(null));
  }
  if (!parser_.SkipKeyword("END")) parser_.RaiseExpected("END");
  node.args.push_back(std::move(conditions));
  node.args.push_back(std::move(results));
}

// PI, CURRENT_DATE ...: "()" may follow; RAND may hold [RANGE] n inside.
void TFunctionParser::ParseOptionalParentheses(TExpToken& node, bool argument,
                                               TParseOptions options) {
  if (!parser_.SkipSymbol('(')) return;
  if (argument && !parser_.TokenIsSymbol(')')) {
    // RANGE is optional: RAND(RANGE n) and RAND(n) parse alike.
    parser_.SkipKeyword("RANGE");
    node.args.push_back(parser_.ParseSum(options));
  }
  parser_.NeedSymbol(')');
}

std::unique_ptr<TExpToken> TFunctionParser::ParseArgument(TArgLevel level, TParseOptions options) {
  switch (level) {
    case TArgLevel::Condition:
      return parser_.ParseCondition(options);
    case TArgLevel::Primary:
      return parser_.ParsePrimary(options);
    default:
      return parser_.ParseSum(options);
  }
}

void TFunctionParser::ParseKeywordChoice(TExpToken& node, std::span<const std::string_view> words,
                                         TExpOp first, std::string_view list) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (!parser_.TokenIsKeyword(words[i])) continue;
    // The op is `first` plus the word's index, so the order of `words` must follow the order of
    // the ops.
    node.op = static_cast<TExpOp>(static_cast<size_t>(first) + i);
    parser_.NextToken();
    return;
  }
  parser_.RaiseExpected(list);
}

bool TFunctionParser::SkipSeparator(std::string_view separator) {
  // A keyword separator or a comma is accepted; an empty separator allows only a comma.
  return (!separator.empty() && parser_.SkipKeyword(separator)) || parser_.SkipSymbol(',');
}

void TFunctionParser::NeedSeparator(std::string_view separator) {
  if (SkipSeparator(separator)) return;
  parser_.RaiseExpected(separator.empty() ? std::string(",") : std::string(separator) + " or ,");
}

bool TFunctionParser::ParseDataType(TExpToken& node, TParseOptions options, bool soft) {
  // Only an identifier token is looked up as a type name.
  const TSqlTypeName* type =
      parser_.TokenIs(TTokenKind::Identifier) ? FindSqlType(parser_.TokenRaw()) : nullptr;
  if (type == nullptr) {
    // In soft mode a missing type name returns false and consumes nothing.
    if (soft) return false;
    parser_.RaiseExpected("SQL data type");
  }
  node.data_type = type->type;
  node.sub_type = type->sub_type;
  parser_.NextToken();
  const TParseOptions operand_options = options.ForOperand();
  switch (type->args) {
    case TTypeArgs::Identity:
      // A trailing IDENTITY keyword gives the auto-increment subtype.
      if (parser_.SkipKeyword("IDENTITY")) node.sub_type = kSubTypeAutoInc;
      break;
    case TTypeArgs::Length:
      parser_.NeedSymbol('(');
      // The length is required and goes into arg 1.
      node.SetArg(1, parser_.ParsePrimary(operand_options));
      parser_.NeedSymbol(')');
      break;
    case TTypeArgs::PrecisionScale:
      // The parentheses are optional, but when present both precision (arg 1) and scale (arg 2)
      // are required.
      if (!parser_.SkipSymbol('(')) break;
      node.SetArg(1, parser_.ParsePrimary(operand_options));
      parser_.NeedSymbol(',');
      node.SetArg(2, parser_.ParsePrimary(operand_options));
      parser_.NeedSymbol(')');
      break;
    case TTypeArgs::None:
      break;
  }
  return true;
}

}  // namespace tessil
