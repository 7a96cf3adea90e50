// Splits the text of a script into its statements at ";". A ";" inside a
// quoted string, a quoted or bracketed name, or a comment does not end a
// statement. Quotes and bracketed names end at a line break, as the lexer
// ends them, so that an unclosed quote fails in the statement parser with
// its own message rather than swallowing the rest of the script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessil {

// One statement of a script: its text without the ";" and without the
// blanks and comments before it, and the line and column (from 1) at which
// that text starts in the script.
struct TScriptStatement {
  std::string text;
  uint32_t line = 1;
  uint32_t column = 1;

  bool operator==(const TScriptStatement&) const = default;
};

struct TScriptSplit {
  // The statements ended by ";", in order; empty statements are left out.
  std::vector<TScriptStatement> complete;
  // What follows the last ";" when it holds more than blanks and comments:
  // the last statement of a script, or the unfinished one of a line typed
  // at a terminal. Its text is empty when there is none.
  TScriptStatement rest;
};

TScriptSplit SplitScript(std::string_view script);

// Every statement of a script, the unterminated last one included.
std::vector<TScriptStatement> ScriptStatements(std::string_view script);

}  // namespace tessil
