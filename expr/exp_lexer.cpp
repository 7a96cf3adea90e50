/*
 * Turns expression or SQL text into tokens one at a time. NextToken skips blanks, line comments
 * and block comments, keeping line and column correct through every CR, LF or CRLF. It then picks
 * the token's kind from its first character and moves pos_ past it. Only the kind and start of
 * each token are kept; its text is read back from the copied source through TokenRaw or
 * TokenValue. Every error goes through RaiseAt, which adds the parse context and position and
 * hands them to the data engine.
 */
#include "expr/exp_lexer.h"

#include "consts/error_codes.h"
#include "engine/core/data_engine.h"
#include "engine/core/names.h"
#include "expr/name_chars.h"

namespace tessil {
namespace {

// Every byte below this (the control characters and the space) counts as a blank.
constexpr unsigned char kFirstNonBlank = 33;
constexpr unsigned char kFirstHighByte = 128;
// Bytes 128 to 254 may start or continue a name; 255 may not.
constexpr unsigned char kLastNameByte = 254;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsNewline(char c) {
  return c == '\r' || c == '\n';
}

}  // namespace

bool IsNameStart(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         (byte >= kFirstHighByte && byte <= kLastNameByte);
}

bool IsNamePart(char c) {
  // Digits, '!', '$' and '@' may follow the first character but never start a name.
  return IsNameStart(c) || IsDigit(c) || c == '!' || c == '$' || c == '@';
}

namespace {

// `text` with every doubled `quote` made single.
std::string CollapseDoubled(std::string_view text, char quote) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    result += text[i];
    // The second quote of a pair is skipped, so a''b with quote ' becomes a'b; a lone quote is
    // kept as it is.
    if (text[i] == quote && i + 1 < text.size() && text[i + 1] == quote) ++i;
  }
  return result;
}

}  // namespace

TExpLexer::TExpLexer() : error_{TESSIL_SQLPARSE, "SQL statement", {}, {}} {}

void TExpLexer::SetText(std::string_view text, uint32_t line, uint32_t column) {
  // Text after a NUL byte is dropped, so a '\0' from At always means the end of the text.
  text_.assign(text.substr(0, text.find('\0')));
  pos_ = token_start_ = prev_end_ = 0;
  token_ = TTokenKind::End;
  line_ = line;
  line_start_ = 0;
  column_base_ = column;
  mark_ = PosOf(0);
  clause_mark_ = 0;
}

TSourcePos TExpLexer::PosOf(size_t offset) const {
  return {offset, line_, static_cast<uint32_t>(offset - line_start_) + column_base_};
}

void TExpLexer::ConsumeNewline() {
  // A CRLF counts as a single break, so the line advances once; a lone CR or a lone LF also ends a
  // line.
  if (At(pos_) == '\r' && At(pos_ + 1) == '\n') ++pos_;
  ++pos_;
  ++line_;
  line_start_ = pos_;
  // After the first break, columns count from 1 instead of from the caller's base.
  column_base_ = 1;
}

void TExpLexer::SkipBlockComment() {
  pos_ += 2;
  while (pos_ < text_.size() && !(At(pos_) == '*' && At(pos_ + 1) == '/')) {
    if (IsNewline(At(pos_))) {
      ConsumeNewline();
    } else {
      ++pos_;
    }
  }
  if (pos_ >= text_.size()) {
    token_start_ = pos_;
    token_ = TTokenKind::End;
    RaiseExpected("/");
  }
  pos_ += 2;
}

void TExpLexer::SkipBlanksAndComments() {
  while (pos_ < text_.size()) {
    const char c = At(pos_);
    if (IsNewline(c)) {
      ConsumeNewline();
    } else if (static_cast<unsigned char>(c) < kFirstNonBlank) {
      ++pos_;
    } else if (c == '-' && At(pos_ + 1) == '-') {
      // A -- comment stops before the line break, and the next pass consumes that break so the
      // line count stays right.
      while (pos_ < text_.size() && !IsNewline(At(pos_)))
        ++pos_;
    } else if (c == '/' && At(pos_ + 1) == '*') {
      SkipBlockComment();
    } else {
      return;
    }
  }
}

void TExpLexer::NextToken() {
  // prev_end_ is taken before the skip, so ClauseText stops at the previous token and not at the
  // blanks after it.
  prev_end_ = pos_;
  SkipBlanksAndComments();
  token_start_ = pos_;
  // At returns '\0' past the end, so c can be read before the end test.
  const char c = At(pos_);
  if (pos_ >= text_.size()) {
    token_ = TTokenKind::End;
  } else if (IsNameStart(c)) {
    ReadWord();
  } else if (c == '[') {
    ReadDelimited(']', TTokenKind::BracketName);
  } else if (c == '\'') {
    ReadDelimited('\'', TTokenKind::String);
  } else if (c == '"') {
    ReadDelimited('"', TTokenKind::QuotedName);
  } else if (c == '#') {
    // A # token is the '#' and any digits after it; with no digits it is the '#' alone.
    token_ = TTokenKind::CharCode;
    ++pos_;
    while (IsDigit(At(pos_)))
      ++pos_;
  } else if (IsDigit(c) || (c == '.' && IsDigit(At(pos_ + 1)))) {
    ReadNumber();
  } else {
    token_ = TTokenKind::Symbol;
    ++pos_;
  }
}

void TExpLexer::ReadWord() {
  token_ = TTokenKind::Identifier;
  while (IsNamePart(At(pos_)))
    ++pos_;
}

// Brackets end at the first "]"; quotes and double quotes stand for themselves
// when doubled. None may span lines.
void TExpLexer::ReadDelimited(char close, TTokenKind kind) {
  token_ = kind;
  ++pos_;
  while (true) {
    const char c = At(pos_);
    if (pos_ >= text_.size() || IsNewline(c)) {
      // The found text stops one character short of the break or the end.
      const std::string_view found = SourceText(token_start_, pos_ - 1);
      RaiseAt("Expected " + std::string(1, close) + " but instead found " + std::string(found),
              PosOf(token_start_));
    }
    ++pos_;
    if (c != close) continue;
    // A ']' always closes. A quote closes only when the next character is not the same quote;
    // otherwise both quotes are taken and reading goes on, so 'it''s' ends only at its last quote.
    if (close == ']' || At(pos_) != close) return;
    ++pos_;
  }
}

// Digits, then any run of digits, ".", "E", "e", and a sign right after an
// exponent letter. Anything but plain digits is a float, valid or not.
void TExpLexer::ReadNumber() {
  token_ = TTokenKind::Integer;
  while (true) {
    const char c = At(pos_);
    // The first character has no predecessor and gets '\0', so a number never begins with a sign.
    const char prev = pos_ > token_start_ ? At(pos_ - 1) : '\0';
    // 1e-5 is read whole, but 1-5 stops at the '-', because that '-' follows a digit.
    const bool exponent_sign = (c == '+' || c == '-') && (prev == 'E' || prev == 'e');
    if (!IsDigit(c) && c != '.' && c != 'E' && c != 'e' && !exponent_sign) return;
    // For example, 12 stays an Integer, while 12.5 and 3E2 become Floats.
    if (!IsDigit(c)) token_ = TTokenKind::Float;
    ++pos_;
  }
}

bool TExpLexer::TokenIsSymbol(char symbol) const {
  return token_ == TTokenKind::Symbol && At(token_start_) == symbol;
}

bool TExpLexer::TokenIsKeyword(std::string_view word) const {
  return token_ == TTokenKind::Identifier && SameName(TokenRaw(), word);
}

bool TExpLexer::TokenIsName() const {
  return token_ == TTokenKind::Identifier || token_ == TTokenKind::BracketName ||
         token_ == TTokenKind::QuotedName;
}

void TExpLexer::ExpectSymbol(char symbol) const {
  if (!TokenIsSymbol(symbol)) RaiseExpected(std::string(1, symbol));
}

void TExpLexer::ExpectKeyword(std::string_view word) const {
  if (!TokenIsKeyword(word)) RaiseExpected(word);
}

bool TExpLexer::SkipSymbol(char symbol) {
  if (!TokenIsSymbol(symbol)) return false;
  NextToken();
  return true;
}

bool TExpLexer::SkipKeyword(std::string_view word) {
  if (!TokenIsKeyword(word)) return false;
  NextToken();
  return true;
}

void TExpLexer::NeedSymbol(char symbol) {
  ExpectSymbol(symbol);
  NextToken();
}

std::string_view TExpLexer::TokenRaw() const {
  return SourceText(token_start_, pos_);
}

std::string TExpLexer::TokenValue() const {
  const std::string_view raw = TokenRaw();
  switch (token_) {
    case TTokenKind::String:
      // raw.size() - 2 drops both delimiters; ReadDelimited raises unless the closing one is
      // present, so raw always has at least two characters here.
      return CollapseDoubled(raw.substr(1, raw.size() - 2), '\'');
    case TTokenKind::BracketName:
    case TTokenKind::QuotedName:
      // For example, [it''s] yields it's.
      return CollapseDoubled(CollapseDoubled(raw.substr(1, raw.size() - 2), '"'), '\'');
    default:
      return CollapseDoubled(CollapseDoubled(raw, '"'), '\'');
  }
}

TSourcePos TExpLexer::TokenPos() const {
  return PosOf(token_start_);
}

std::string_view TExpLexer::SourceText(size_t from, size_t to) const {
  // An empty or reversed range, or a start past the text, gives an empty view; substr shortens an
  // end that lies past the text.
  if (from >= to || from >= text_.size()) return {};
  return std::string_view(text_).substr(from, to - from);
}

std::string TExpLexer::ExpressionText() const {
  return std::string(SourceText(mark_.offset, pos_));
}

std::string TExpLexer::ClauseText() const {
  std::string text;
  for (char c : SourceText(clause_mark_, prev_end_)) {
    // Line breaks are removed, not replaced by blanks, so a\nb becomes ab.
    if (!IsNewline(c)) text += c;
  }
  return text;
}

void TExpLexer::RaiseExpected(std::string_view what) const {
  // RaiseAt does not return, so the "Expected" message is only built when the token is not End.
  if (token_ == TTokenKind::End) RaiseAt("Missing " + std::string(what), TokenPos());
  RaiseAt("Expected " + std::string(what) + " but instead found " + std::string(TokenRaw()),
          TokenPos());
}

void TExpLexer::RaiseInvalid() const {
  RaiseInvalid(TokenRaw(), TokenPos());
}

void TExpLexer::RaiseInvalid(std::string_view found, const TSourcePos& at) const {
  RaiseAt("Invalid expression " + std::string(found) + " found", at);
}

void TExpLexer::RaiseAt(std::string_view detail, const TSourcePos& at) const {
  const std::string message = std::string(detail) + " in " + error_.description;
  // Line and column come from `at`, not from the current token, so an error in a literal points at
  // the literal's start.
  TDataEngine::Instance().RaiseError(error_.code, {.database = error_.database,
                                                   .table = error_.table,
                                                   .detail = message,
                                                   .line = at.line,
                                                   .column = at.column});
}

}  // namespace tessil
