// TFunctionParser: reads function calls and SQL data types for a
// TExpressionParser, following the syntax of the function table. A
// short-lived helper over the parser's state.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "expr/exp_token.h"
#include "expr/function_table.h"
#include "expr/parse_options.h"

namespace tessil {

class TExpressionParser;
struct TCustomFunctionSignature;

class TFunctionParser {
 public:
  explicit TFunctionParser(TExpressionParser& parser) : parser_(parser) {}

  // Reads a call of the built-in function `info`, whose name is the current
  // token. Raises the parser's error for a missing parenthesis, separator,
  // keyword or argument.
  std::unique_ptr<TExpToken> Parse(const TFunctionInfo& info, TParseOptions options);
  // Reads a call of a custom function: "(", exactly `signature.param_count`
  // conditions separated by ",", ")".
  std::unique_ptr<TExpToken> ParseCustom(const TCustomFunctionSignature& signature,
                                         TParseOptions options);
  // See TExpressionParser::ParseDataType.
  bool ParseDataType(TExpToken& node, TParseOptions options, bool soft);

 private:
  void ParseArguments(TExpToken& node, const TFunctionInfo& info, TParseOptions options);
  void ParseSlots(TExpToken& node, const TFunctionInfo& info, TParseOptions options);
  void ParseTrim(TExpToken& node, TParseOptions options);
  void ParseExtract(TExpToken& node, TParseOptions options);
  void ParseCase(TExpToken& node, TParseOptions options);
  void ParseOptionalParentheses(TExpToken& node, bool argument, TParseOptions options);
  std::unique_ptr<TExpToken> ParseArgument(TArgLevel level, TParseOptions options);
  // A keyword from `words` at the current token becomes `node.op` = `first`
  // plus its index; otherwise "Expected <list>".
  void ParseKeywordChoice(TExpToken& node, std::span<const std::string_view> words, TExpOp first,
                          std::string_view list);
  // The keyword `separator` or a comma; raise "Expected <separator> or ,".
  bool SkipSeparator(std::string_view separator);
  void NeedSeparator(std::string_view separator);

  TExpressionParser& parser_;
};

}  // namespace tessil
