/*
 * Parses one primary operand of an expression into a node. Parse dispatches on the current token
 * to identifiers, quoted or bracketed names, string literals, "#" character codes and numbers, and
 * then to a parenthesised condition, "*" or "?". Each path marks the expression and takes its
 * tokens through parser_, reading a token's text before NewConstant moves past it. The
 * TParseOptions passed down decide where aggregates, qualified names, "*" and parameter markers
 * are allowed; a disallowed one goes to RaiseInvalid.
 */
#include "expr/primary_parser.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "consts/data_types.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"
#include "engine/core/utf8.h"
#include "expr/custom_functions.h"
#include "expr/expression_owner.h"
#include "expr/expression_parser.h"
#include "expr/function_parser.h"
#include "expr/function_table.h"

namespace tessil {
namespace {

constexpr unsigned kMaxCharCode = 255;

// The value of the digits of a "#" token, or nothing when there are none or
// the value is no character code.
std::optional<unsigned> CharCodeOf(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (char digit : digits) {
    value = value * 10 + static_cast<unsigned>(digit - '0');
    // Checked after each digit, so the value never passes 2559 before it is rejected: "#300"
    // reaches 30, then 300 > 255 and gives none.
    if (value > kMaxCharCode) return std::nullopt;
  }
  return value;
}

std::optional<double> FloatOf(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must parse; an out-of-range value, infinity or NaN gives none.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string TableNameOf(std::string_view qualifier) {
  // Any directory part up to the last "/" or "\" is dropped. The table data extension is then
  // dropped in any ASCII case, but only when the name is longer than it: with ".dat" set,
  // "dir/Orders.DAT" gives "Orders".
  const size_t slash = qualifier.find_last_of("/\\");
  if (slash != std::string_view::npos) qualifier.remove_prefix(slash + 1);
  const std::string& extension = TDataEngine::Instance().settings.table_data_extension;
  if (!extension.empty() && qualifier.size() > extension.size() &&
      SameName(qualifier.substr(qualifier.size() - extension.size()), extension)) {
    qualifier.remove_suffix(extension.size());
  }
  return ShortString(qualifier);
}

std::unique_ptr<TExpToken> TPrimaryParser::Parse(TParseOptions options) {
  switch (parser_.Token()) {
    case TTokenKind::Identifier:
      return ParseIdentifier(options);
    case TTokenKind::BracketName:
    case TTokenKind::QuotedName:
      return ParseColumn(options);
    case TTokenKind::String:
      return ParseStringLiteral();
    case TTokenKind::CharCode:
      return ParseCharCode();
    case TTokenKind::Integer:
    case TTokenKind::Float:
      return ParseNumber();
    default:
      break;
  }
  if (parser_.SkipSymbol('(')) {
    // ForOperand drops "*" inside the parentheses.
    auto tree = parser_.ParseCondition(options.ForOperand());
    parser_.NeedSymbol(')');
    return tree;
  }
  if (parser_.TokenIsSymbol('*')) return ParseStar(options);
  if (parser_.TokenIsSymbol('?')) return ParseMarker(options);
  parser_.RaiseExpected("expression");
}

std::unique_ptr<TExpToken> TPrimaryParser::ParseIdentifier(TParseOptions options) {
  const std::string_view word = parser_.TokenRaw();
  // Built-in functions are looked up before keywords, custom functions and columns, so such a word
  // is never read as a column name.
  if (const TFunctionInfo* info = FindFunction(word)) {
    if (info->form == TFunctionForm::Aggregate && !options.Has(TParseOption::poAggregates)) {
      parser_.RaiseInvalid();
    }
    return TFunctionParser(parser_).Parse(*info, options);
  }
  if (SameName(word, "TRUE") || SameName(word, "FALSE")) {
    const bool value = SameName(word, "TRUE");
    auto node = NewConstant();
    node->SetBoolean(value);
    return node;
  }
  if (SameName(word, "NULL")) {
    auto node = NewConstant();
    node->SetNull(kTypeUntyped, 0);
    return node;
  }
  // The owner's own functions first, then the process's registered ones.
  std::optional<TCustomFunctionSignature> custom;
  if (parser_.Owner() != nullptr) custom = parser_.Owner()->FindCustomFunction(word);
  if (!custom) custom = RegisteredFunctionSignature(word);
  if (custom) return TFunctionParser(parser_).ParseCustom(*custom, options);
  // A word matching none of these is a column name.
  return ParseColumn(options);
}

// name, or qualifier "." name, or qualifier "." "*".
std::unique_ptr<TExpToken> TPrimaryParser::ParseColumn(TParseOptions options) {
  parser_.MarkExpression();
  std::string name(TrimSpaces(parser_.TokenValue()));
  std::string table;
  parser_.NextToken();
  if (parser_.TokenIsSymbol('.')) {
    if (!options.Has(TParseOption::poQualified)) parser_.RaiseInvalid();
    parser_.NextToken();
    // The qualifier becomes a table name through TableNameOf, so a path or file name before the
    // dot names its table.
    table = TableNameOf(name);
    if (parser_.TokenIsSymbol('*')) {
      // "table.*" needs poStar as well as poQualified.
      if (!options.Has(TParseOption::poStar)) parser_.RaiseInvalid();
      name = "*";
    } else if (parser_.TokenIsName()) {
      name = TrimSpaces(parser_.TokenValue());
    } else {
      parser_.RaiseExpected("identifier");
    }
    parser_.NextToken();
  }
  auto node = parser_.NewNode(TExpKind::Column, TExpOp::None);
  node->column_name = ShortString(name);
  node->table_name = std::move(table);
  return node;
}

std::unique_ptr<TExpToken> TPrimaryParser::NewConstant() {
  parser_.MarkExpression();
  parser_.NextToken();
  return parser_.NewNode(TExpKind::Constant, TExpOp::None);
}

// The empty literal '' is NULL.
std::unique_ptr<TExpToken> TPrimaryParser::ParseStringLiteral() {
  // The value is read before NewConstant moves to the next token. An empty value makes the
  // constant NULL.
  const std::string value = parser_.TokenValue();
  auto node = NewConstant();
  node->SetString(value);
  node->is_null = value.empty();
  return node;
}

std::unique_ptr<TExpToken> TPrimaryParser::ParseCharCode() {
  // The raw token starts with "#", which substr(1) skips before the digits are read.
  const std::optional<unsigned> code = CharCodeOf(parser_.TokenRaw().substr(1));
  if (!code) parser_.RaiseExpected("character constant");
  auto node = NewConstant();
  node->SetString(std::string(1, static_cast<char>(*code)));
  return node;
}

// Integer digits give the smallest of Integer, LargeInt and Float that holds
// them; other numbers are Float.
std::unique_ptr<TExpToken> TPrimaryParser::ParseNumber() {
  const std::string_view raw = parser_.TokenRaw();
  const std::optional<double> real = FloatOf(raw);
  int64_t integer = 0;
  // from_chars fails on integer digits beyond the int64 range, so such a number falls back to
  // Float: "3000000000" is a LargeInt, and "99999999999999999999" is a Float.
  const bool is_integer =
      parser_.TokenIs(TTokenKind::Integer) &&
      std::from_chars(raw.data(), raw.data() + raw.size(), integer).ec == std::errc();
  // A token that is neither an integer nor a finite real goes to RaiseExpected.
  if (!is_integer && !real) parser_.RaiseExpected("numeric expression");
  auto node = NewConstant();
  if (!is_integer) {
    node->SetFloat(*real);
  } else if (integer >= std::numeric_limits<int32_t>::min() &&
             integer <= std::numeric_limits<int32_t>::max()) {
    node->SetInteger(static_cast<int32_t>(integer));
  } else {
    node->SetLargeInt(integer);
  }
  return node;
}

std::unique_ptr<TExpToken> TPrimaryParser::ParseStar(TParseOptions options) {
  // A bare "*" is a column named "*" with no table, allowed only with poStar.
  if (!options.Has(TParseOption::poStar)) parser_.RaiseInvalid();
  parser_.MarkExpression();
  parser_.NextToken();
  auto node = parser_.NewNode(TExpKind::Column, TExpOp::None);
  node->column_name = "*";
  return node;
}

// A "?" marker: a NULL constant that the owner records as a parameter.
std::unique_ptr<TExpToken> TPrimaryParser::ParseMarker(TParseOptions options) {
  if (!options.Has(TParseOption::poParams)) parser_.RaiseInvalid();
  auto node = NewConstant();
  node->SetNull(kTypeUntyped, 0);
  // Without an owner the marker stays a plain NULL constant.
  if (parser_.Owner() != nullptr) parser_.Owner()->AddParameter(*node);
  return node;
}

}  // namespace tessil
