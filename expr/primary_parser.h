// TPrimaryParser: reads the tightest level of an expression for a
// TExpressionParser: constants, names, function calls, "(" condition ")",
// "*" and "?". A short-lived helper over the parser's state.
#pragma once

#include <memory>
#include <string>

#include "expr/exp_token.h"
#include "expr/parse_options.h"

namespace tessil {

class TExpressionParser;

class TPrimaryParser {
 public:
  explicit TPrimaryParser(TExpressionParser& parser) : parser_(parser) {}

  // Reads one primary at the current token; raises the parser's error
  // ("Expected expression", "Invalid expression" ...) when there is none.
  std::unique_ptr<TExpToken> Parse(TParseOptions options);

 private:
  std::unique_ptr<TExpToken> ParseIdentifier(TParseOptions options);
  std::unique_ptr<TExpToken> ParseColumn(TParseOptions options);
  std::unique_ptr<TExpToken> ParseStringLiteral();
  std::unique_ptr<TExpToken> ParseCharCode();
  std::unique_ptr<TExpToken> ParseNumber();
  std::unique_ptr<TExpToken> ParseMarker(TParseOptions options);
  std::unique_ptr<TExpToken> ParseStar(TParseOptions options);
  // Moves past the current token and makes a constant of its text.
  std::unique_ptr<TExpToken> NewConstant();

  TExpressionParser& parser_;
};

// The table part of a qualified name: its file-name part without the table
// data file's extension.
std::string TableNameOf(std::string_view qualifier);

}  // namespace tessil
