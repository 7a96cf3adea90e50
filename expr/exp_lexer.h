// TExpLexer: the lexer of the expression language and of SQL, with the token
// tests and the error messages that every parse error goes through.
//
// State: a private copy of the text (cut at its first NUL byte), the current
// token (category, start, end = current position), the end of the previous
// token (before the blanks and comments that followed it), the current line
// with the offset where it starts, and the column base (the caller's column
// for the first line, 1 for every later one). Columns count bytes: a token's
// column is its offset in its line plus the column base.
//
// Life cycle: SetText -> NextToken (once to read the first token) -> token
// tests and NextToken until the end token, which repeats. SetText may be
// called again at any time, also after a failed parse.
//
// Marks: the expression mark (MarkExpression) is where the node being built
// starts; the clause mark (MarkClause) where a clause starts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessil {

enum class TTokenKind : uint8_t {
  End,
  Identifier,
  BracketName,  // [name]
  String,       // 'text'
  QuotedName,   // "name"
  CharCode,     // #65
  Integer,
  Float,
  Symbol,  // any other single character
};

// How parse errors are raised: the engine error code, what is parsed
// ("filter expression", "SQL statement" ...) and the names that go with it.
struct TParseErrorContext {
  uint16_t code = 0;
  std::string description;
  std::string database;
  std::string table;
};

// A place in the text.
struct TSourcePos {
  size_t offset = 0;
  uint32_t line = 0;
  uint32_t column = 0;
};

class TExpLexer {
 public:
  TExpLexer();

  void SetErrorContext(TParseErrorContext context) { error_ = std::move(context); }
  const TParseErrorContext& ErrorContext() const { return error_; }

  // Copies `text` and positions at its start; `line` and `column` are those
  // of its first character. Call NextToken to read the first token.
  void SetText(std::string_view text, uint32_t line, uint32_t column);
  // Skips blanks and comments and reads one token. Raises the parse error for
  // an unterminated literal, bracketed name or comment.
  void NextToken();

  // --- token tests -----------------------------------------------------------
  TTokenKind Token() const { return token_; }
  bool TokenIs(TTokenKind kind) const { return token_ == kind; }
  bool TokenIsSymbol(char symbol) const;
  // An identifier equal to `word`, ignoring case.
  bool TokenIsKeyword(std::string_view word) const;
  // An identifier, bracketed or double-quoted name.
  bool TokenIsName() const;
  // Raise the "Expected"/"Missing" error unless the token is `symbol`/`word`;
  // they do not advance.
  void ExpectSymbol(char symbol) const;
  void ExpectKeyword(std::string_view word) const;
  // Advance past `symbol`/`word` when it is the token; report whether it was.
  bool SkipSymbol(char symbol);
  bool SkipKeyword(std::string_view word);
  // ExpectSymbol, then advance.
  void NeedSymbol(char symbol);

  // --- token text and positions ----------------------------------------------
  // The token as written.
  std::string_view TokenRaw() const;
  // The token without its delimiters, doubled quotes collapsed: in a string
  // literal '' becomes ', in any other token both "" and '' become single.
  std::string TokenValue() const;
  TSourcePos TokenPos() const;
  // Offset just after the current token, and just after the previous one.
  size_t TokenEnd() const { return pos_; }
  size_t PreviousEnd() const { return prev_end_; }
  std::string_view SourceText(size_t from, size_t to) const;

  void MarkExpression() { mark_ = TokenPos(); }
  const TSourcePos& ExpressionMark() const { return mark_; }
  // From the expression mark to the end of the current token.
  std::string ExpressionText() const;
  void MarkClause() { clause_mark_ = TokenPos().offset; }
  // From the clause mark to the end of the previous token, CR and LF removed.
  std::string ClauseText() const;

  // --- errors: each raises the context's engine error -------------------------
  // "Missing W in D" at the end of the text, else "Expected W but instead
  // found T in D", at the current token.
  [[noreturn]] void RaiseExpected(std::string_view what) const;
  // "Invalid expression T found in D" for the current token, or for `found`
  // at `at`.
  [[noreturn]] void RaiseInvalid() const;
  [[noreturn]] void RaiseInvalid(std::string_view found, const TSourcePos& at) const;
  // Any message: `detail` followed by " in D", at `at`.
  [[noreturn]] void RaiseAt(std::string_view detail, const TSourcePos& at) const;

 private:
  char At(size_t offset) const { return offset < text_.size() ? text_[offset] : '\0'; }
  TSourcePos PosOf(size_t offset) const;
  void ConsumeNewline();
  void SkipBlanksAndComments();
  void SkipBlockComment();
  void ReadDelimited(char close, TTokenKind kind);
  void ReadNumber();
  void ReadWord();

  std::string text_;
  size_t pos_ = 0;
  size_t token_start_ = 0;
  size_t prev_end_ = 0;
  TTokenKind token_ = TTokenKind::End;
  uint32_t line_ = 1;
  size_t line_start_ = 0;
  uint32_t column_base_ = 1;
  TSourcePos mark_;
  size_t clause_mark_ = 0;
  TParseErrorContext error_;
};

}  // namespace tessil
