// Statement recognition, the end of a statement and the small pieces that
// every statement shares: names, option values and constant clauses.
#include "sql/statement_parser.h"

#include <cctype>
#include <charconv>

#include "consts/sql_messages.h"
#include "engine/core/data_engine.h"
#include "engine/locale/locale_list.h"
#include "expr/expression_evaluator.h"
#include "expr/node_values.h"
#include "expr/type_families.h"

namespace tessil {

namespace e = sql_expected;

namespace {

// The value of an integer token that fits 32 bits unsigned.
std::optional<uint32_t> UnsignedOf(const TExpLexer& lexer) {
  // Only Integer tokens qualify. from_chars fails on overflow, e.g. "4294967296" gives nullopt,
  // and the end check rejects digits that are not read whole.
  if (!lexer.TokenIs(TTokenKind::Integer)) return std::nullopt;
  const std::string_view digits = lexer.TokenRaw();
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

TStatementParser::TStatementParser(TExpressionParser& parser, TExpressionVerifier& verifier)
    : parser_(parser), verifier_(verifier) {}

void TStatementParser::ParseStatement(TDataQuery& root) {
  // The start offset is kept so that root.text can run from here to the end of the last token the
  // statement consumed.
  statement_start_ = parser_.TokenPos().offset;
  // A leading "(" is taken as a parenthesized SELECT.
  if (parser_.TokenIsSymbol('(') || parser_.TokenIsKeyword("SELECT")) {
    ParseSelect(root, true);
  } else if (parser_.TokenIsKeyword("INSERT")) {
    ParseInsert(root);
  } else if (parser_.TokenIsKeyword("UPDATE")) {
    ParseUpdate(root);
  } else if (parser_.TokenIsKeyword("DELETE")) {
    ParseDelete(root);
  } else if (parser_.TokenIsKeyword("CREATE")) {
    ParseCreate(root);
  } else if (parser_.TokenIsKeyword("ALTER")) {
    ParseAlterTable(root);
  } else if (parser_.TokenIsKeyword("DROP")) {
    ParseDrop(root);
  } else {
    // Any other first word goes to the table statement parser with type Unknown.
    ParseTableStatement(root, TStatementType::Unknown);
  }
  // The text is taken before RequireEnd, so a trailing ";" is not part of it.
  root.text = std::string(parser_.SourceText(statement_start_, parser_.PreviousEnd()));
  RequireEnd();
}

bool TStatementParser::TokenIsOneOf(TWords words) const {
  for (std::string_view word : words) {
    if (parser_.TokenIsKeyword(word)) return true;
  }
  return false;
}

void TStatementParser::SetDescription(size_t from) {
  // The consumed words are upper-cased, so "create table" gives the description "CREATE TABLE SQL
  // statement". Both the verifier and the parser receive it, so errors from either name the
  // statement.
  std::string words(parser_.SourceText(from, parser_.PreviousEnd()));
  for (char& c : words)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TParseErrorContext context = parser_.ErrorContext();
  context.description = words + " SQL statement";
  verifier_.SetErrorContext(context);
  parser_.SetErrorContext(std::move(context));
}

void TStatementParser::RequireEnd() {
  // At most one ";" is allowed; any other token after it raises.
  parser_.SkipSymbol(';');
  if (!parser_.TokenIs(TTokenKind::End)) parser_.RaiseExpected(e::kEndOfStatement);
}

// name, or name "\" name for a table of another database.
std::string TStatementParser::ParseTableName() {
  std::string name = ParseName(e::kTableName);
  // At most one backslash part is read; the backslash is kept in the name.
  if (parser_.SkipSymbol('\\')) name += "\\" + ParseName(e::kTableName);
  return name;
}

void TStatementParser::ParseTableTarget(TDataQuery& query) {
  query.table.if_exists = ParseIfExists();
  query.table.pos = parser_.TokenPos();
  query.table.table_name = ParseTableName();
}

std::string TStatementParser::ParseCorrelationName(TWords stop_words) {
  if (parser_.SkipKeyword("AS")) return ParseName(e::kCorrelationName);
  // Without AS, a name becomes the correlation name only when it is not a stop word. For example,
  // "ON" after a joined table stays for ParseJoins.
  if (!parser_.TokenIsName() || TokenIsOneOf(stop_words)) return {};
  return ParseName(e::kCorrelationName);
}

void TStatementParser::NeedWord(std::string_view word) {
  parser_.ExpectKeyword(word);
  parser_.NextToken();
}

// IF, then the word that must follow it: EXISTS, or NOT EXISTS.
bool TStatementParser::ParseIf(bool not_exists) {
  if (!parser_.SkipKeyword("IF")) return false;
  // A word other than EXISTS or NOT raises the combined message. With not_exists, "IF EXISTS" then
  // fails at NeedWord("NOT"); without it, "IF NOT" fails at NeedWord("EXISTS").
  if (!TokenIsOneOf({"EXISTS", "NOT"})) parser_.RaiseExpected(e::kExistsOrNot);
  if (not_exists) NeedWord("NOT");
  NeedWord("EXISTS");
  return true;
}

bool TStatementParser::ParseDescending() {
  // When neither word follows, no token is consumed and ascending is returned.
  const bool descending = TokenIsOneOf({"DESC", "DESCENDING"});
  if (descending || TokenIsOneOf({"ASC", "ASCENDING"})) parser_.NextToken();
  return descending;
}

uint32_t TStatementParser::ParseInteger() {
  const std::optional<uint32_t> value = UnsignedOf(parser_);
  // The raise comes before dereferencing, so *value is read only when it holds a number.
  if (!value) parser_.RaiseExpected(e::kInteger);
  parser_.NextToken();
  return *value;
}

std::string TStatementParser::ParseStringLiteral(std::string_view expected) {
  if (!parser_.TokenIs(TTokenKind::String)) parser_.RaiseExpected(expected);
  std::string value = parser_.TokenValue();
  parser_.NextToken();
  return value;
}

std::string TStatementParser::ParseName(std::string_view expected) {
  if (!parser_.TokenIsName()) parser_.RaiseExpected(expected);
  std::string value = parser_.TokenValue();
  parser_.NextToken();
  return value;
}

// A primary without options that must be a column name.
std::string TStatementParser::ParseColumnName() {
  // With no options the primary is parsed alone; RequireColumn raises when it is not a column
  // reference.
  const std::unique_ptr<TExpToken> column = parser_.ParsePrimary({});
  verifier_.RequireColumn(*column);
  return column->column_name;
}

// After LOCALE: CODE and an installed locale's number, or its name.
TLocaleOption TStatementParser::ParseLocale() {
  const TLocaleList& locales = TDataEngine::Instance().Locales();
  TLocaleOption locale;
  if (parser_.SkipKeyword("CODE")) {
    const std::optional<uint32_t> code = UnsignedOf(parser_);
    // The number must be valid in the engine's locale list, not merely fit 32 bits.
    if (!code || !locales.IsValid(*code)) parser_.RaiseExpected(e::kLocaleCode);
    parser_.NextToken();
    locale.code = *code;
    return locale;
  }
  // The name is looked up before ParseName consumes it. It is kept in locale.name along with its
  // code, so LocaleText can print it as it was given.
  const std::optional<uint32_t> code =
      parser_.TokenIsName() ? locales.IdentifierOf(parser_.TokenValue()) : std::nullopt;
  if (!code) parser_.RaiseExpected(e::kLocaleConstant);
  locale.code = *code;
  locale.name = ParseName(e::kLocaleConstant);
  return locale;
}

// STOP WORDS, SPACE CHARS and INCLUDE CHARS: a sum of constants, evaluated
// now; its text is what counts.
std::string TStatementParser::ParseConstantText() {
  std::unique_ptr<TExpToken> value = parser_.ParseSum({});
  verifier_.CheckTree(value, nullptr, false);
  verifier_.RequireFamily(*value, families::kStrings, true);
  // The expression is evaluated with no host, after CheckTree and RequireFamily have passed it. A
  // NULL result gives an empty string.
  Evaluate(*value, nullptr, nullptr, 0);
  return value->is_null ? std::string() : std::string(TextOf(*value));
}

// DELIMITER and DECIMAL: a String constant whose first character is taken.
char TStatementParser::ParseCharacter() {
  const std::unique_ptr<TExpToken> value = parser_.ParsePrimary({});
  verifier_.RequireConstant(*value);
  verifier_.RequireFamily(*value, families::kStrings, false);
  if (value->is_null) {
    verifier_.RaiseAt(*value, "Expected " + std::string(e::kString) + " but instead found " +
                                  value->text + " in " + parser_.ErrorContext().description);
  }
  const std::string_view text = TextOf(*value);
  // An empty string constant gives the zero character.
  return text.empty() ? '\0' : text.front();
}

}  // namespace tessil
