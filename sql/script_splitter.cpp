// The splitter walks the script once, character by character, in one of a
// few states: between tokens, inside a quote or a bracketed name, inside a
// line comment or a block comment. Only a ";" met between tokens ends a
// statement.
#include "sql/script_splitter.h"

namespace tessil {
namespace {

bool IsLineBreak(char c) {
  return c == '\n' || c == '\r';
}
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

class TSplitter {
 public:
  explicit TSplitter(std::string_view script) : script_(script) {}

  TScriptSplit Split() {
    while (pos_ < script_.size())
      Step();
    if (started_) split_.rest = Current(script_.size());
    return std::move(split_);
  }

 private:
  char At(size_t pos) const { return pos < script_.size() ? script_[pos] : '\0'; }

  // Reads one character, or a whole quote or comment, from `pos_`.
  void Step() {
    const char c = script_[pos_];
    if (c == '-' && At(pos_ + 1) == '-') return SkipLineComment();
    if (c == '/' && At(pos_ + 1) == '*') return SkipBlockComment();
    if (c == ';') return EndStatement();
    if (!IsBlank(c)) MarkStart();
    if (c == '\'' || c == '"') return SkipQuoted(c);
    if (c == '[') return SkipQuoted(']');
    Advance();
  }

  void MarkStart() {
    if (started_) return;
    started_ = true;
    start_ = pos_;
    start_line_ = line_;
    start_column_ = uint32_t(pos_ - line_start_) + 1;
  }

  TScriptStatement Current(size_t end) const {
    size_t last = end;
    while (last > start_ && IsBlank(script_[last - 1]))
      --last;
    return {std::string(script_.substr(start_, last - start_)), start_line_, start_column_};
  }

  void EndStatement() {
    if (started_) split_.complete.push_back(Current(pos_));
    started_ = false;
    Advance();
  }

  // A doubled closing quote stands for itself; a bracketed name has none.
  void SkipQuoted(char close) {
    Advance();
    while (pos_ < script_.size() && !IsLineBreak(script_[pos_])) {
      const char c = script_[pos_];
      Advance();
      if (c != close) continue;
      if (close == ']' || At(pos_) != close) return;
      Advance();
    }
  }

  void SkipLineComment() {
    while (pos_ < script_.size() && !IsLineBreak(script_[pos_]))
      Advance();
  }

  // An unclosed block comment runs to the end of the script.
  void SkipBlockComment() {
    Advance();
    Advance();
    while (pos_ < script_.size() && !(script_[pos_] == '*' && At(pos_ + 1) == '/'))
      Advance();
    Advance();
    Advance();
  }

  // Moves past one character, counting lines ("\r\n" is one break).
  void Advance() {
    if (pos_ >= script_.size()) return;
    const char c = script_[pos_++];
    if (c == '\n' || (c == '\r' && At(pos_) != '\n')) {
      ++line_;
      line_start_ = pos_;
    }
  }

  std::string_view script_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
  size_t line_start_ = 0;
  bool started_ = false;
  size_t start_ = 0;
  uint32_t start_line_ = 1;
  uint32_t start_column_ = 1;
  TScriptSplit split_;
};

}  // namespace

TScriptSplit SplitScript(std::string_view script) {
  return TSplitter(script).Split();
}

std::vector<TScriptStatement> ScriptStatements(std::string_view script) {
  TScriptSplit split = SplitScript(script);
  if (!split.rest.text.empty()) split.complete.push_back(std::move(split.rest));
  return std::move(split.complete);
}

}  // namespace tessil
