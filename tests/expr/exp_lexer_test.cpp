#include "expr/exp_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessil {
namespace {

struct Token {
  TTokenKind kind;
  std::string raw;
  std::string value;
  uint32_t line;
  uint32_t column;
  bool operator==(const Token&) const = default;
};

std::vector<Token> Tokens(std::string_view text) {
  TExpLexer lexer;
  lexer.SetText(text, 1, 1);
  std::vector<Token> tokens;
  // NextToken must run once before the first check, and the End token itself is never recorded.
  for (lexer.NextToken(); !lexer.TokenIs(TTokenKind::End); lexer.NextToken()) {
    tokens.push_back({lexer.Token(), std::string(lexer.TokenRaw()), lexer.TokenValue(),
                      lexer.TokenPos().line, lexer.TokenPos().column});
  }
  return tokens;
}

TEST(ExpLexer, TokenCategoriesValuesAndPositions) {
  using enum TTokenKind;
  const std::vector<Token> expected = {
      {Identifier, "_a1$!@", "_a1$!@", 1, 1},
      {BracketName, "[x y]", "x y", 1, 8},
      {String, "'it''s \"q\"'", "it's \"q\"", 1, 14},
      {QuotedName, "\"a\"\"b''c\"", "a\"b'c", 2, 1},
      {CharCode, "#13", "#13", 2, 11},
      {Integer, "42", "42", 3, 12},
      {Float, "1.5e-3", "1.5e-3", 3, 15},
      {Float, ".5", ".5", 3, 22},
      {Integer, "1", "1", 3, 25},
      {Symbol, "-", "-", 3, 26},
      {Integer, "2", "2", 3, 27},
      {Symbol, "<", "<", 3, 29},
      {Symbol, ">", ">", 3, 30},
      {Float, "1.2.3", "1.2.3", 3, 32},
  };
  EXPECT_EQ(Tokens("_a1$!@ [x y] 'it''s \"q\"' -- rest of line\n"
                   "\"a\"\"b''c\" #13 /* a\r\ncomment */ "
                   "42 1.5e-3 .5 1-2 <> 1.2.3"),
            expected);
}

TEST(ExpLexer, BlanksBelow33AndCommentsAreSkipped) {
  const std::vector<Token> tokens = Tokens("\x01\t a/**/b--x\r\x1F c");
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1].raw, "b");
  EXPECT_EQ(tokens[2].line, 2u);
  EXPECT_EQ(tokens[2].column, 3u);
}

TEST(ExpLexer, TextStopsAtNulAndMarksGiveSourceText) {
  EXPECT_EQ(Tokens(std::string_view("a\0b", 3)).size(), 1u);

  TExpLexer lexer;
  lexer.SetText("SELECT a,\r\n  b FROM t", 1, 1);
  lexer.NextToken();
  lexer.NextToken();
  lexer.MarkClause();
  lexer.MarkExpression();
  while (!lexer.TokenIsKeyword("FROM"))
    lexer.NextToken();
  EXPECT_EQ(lexer.ClauseText(), "a,  b");
  EXPECT_EQ(lexer.ExpressionText(), "a,\r\n  b FROM");
  EXPECT_TRUE(lexer.SkipKeyword("from"));
  EXPECT_FALSE(lexer.SkipSymbol(','));
  EXPECT_TRUE(lexer.TokenIsName());
}

}  // namespace
}  // namespace tessil
