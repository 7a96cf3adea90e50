/*
 * Splits a dot-command line into words and dispatches on the first word to the handlers below,
 * which read the database through the statement runner or change its settings. Each table shown is
 * read through a read-only cursor of its own, and a failure is reported per table, so .schema goes
 * on to the next table. A usage mistake is reported on standard error and the outcome stays kDone;
 * only .quit and .exit return kQuit.
 */
#include "tools/sql/dot_commands.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/cursors/data_cursor.h"
#include "engine/tables/data_directory.h"
#include "tools/sql/schema_text.h"
#include "tools/sql/statement_runner.h"

namespace tessil {
namespace {

constexpr const char* kDotHelp =
    ".tables              the tables of the database\n"
    ".schema [TABLE]      the statements that make the table (every table) again\n"
    ".indexes TABLE       the table's secondary indexes as CREATE INDEX statements\n"
    ".timer on|off        each statement's time and rows affected\n"
    ".plan on|off         each statement's plan report\n"
    ".mode table|csv|line how rows are written\n"
    ".read FILE           run the statements of FILE\n"
    ".help                this text\n"
    ".quit                leave the shell\n";

// The words of `line`, split at blanks; a word in double quotes (a table
// name as SQL writes it) may hold blanks, and its quotes go.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (true) {
    // Blanks and tabs between words are skipped; a line of nothing but blanks gives no words.
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos) return words;
    if (line[pos] == '"') {
      const size_t close = line.find('"', pos + 1);
      // An unclosed quote takes the rest of the line as the word, since substr with npos runs to
      // the end: `.schema "My Table` gives ".schema" and "My Table".
      words.push_back(line.substr(pos + 1, close == std::string::npos ? close : close - pos - 1));
      if (close == std::string::npos) return words;
      pos = close + 1;
      continue;
    }
    const size_t end = line.find_first_of(" \t", pos);
    words.push_back(line.substr(pos, end == std::string::npos ? end : end - pos));
    // At the line's end `end` is npos, and the next find_first_not_of from npos returns npos,
    // which ends the loop.
    pos = end;
  }
}

void Complain(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

void SetSwitch(const std::vector<std::string>& words, bool& setting) {
  // Any other word count or value leaves the setting as it was.
  if (words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
    setting = words[1] == "on";
  } else {
    Complain("usage: " + words[0] + " on|off");
  }
}

void ShowTables(TStatementRunner& runner) {
  for (const std::string& name : runner.Database().ListTables())
    std::printf("%s\n", name.c_str());
}

using TTableText = std::function<std::string(TDataCursor&)>;

// Shows what `text` makes of table `name`, read through a cursor of its own.
void ShowTable(const std::string& name, TStatementRunner& runner, const TTableText& text) {
  try {
    // The cursor is made, named, set read-only and only then opened; an exception from any step or
    // from `text` is reported instead of escaping.
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(runner.Database());
    cursor->SetTableName(name);
    cursor->SetOptions({.read_only = true});
    cursor->OpenCursor();
    const std::string shown = text(*cursor);
    // An empty text, such as .indexes on a table without secondary indexes, prints nothing, not
    // even a line feed.
    if (!shown.empty()) std::printf("%s\n", shown.c_str());
  } catch (const std::exception& error) {
    Complain(error.what());
  }
}

void ShowTable(const std::vector<std::string>& words, TStatementRunner& runner,
               const TTableText& text) {
  if (words.size() != 2) return Complain("usage: " + words[0] + " TABLE");
  ShowTable(words[1], runner, text);
}

// .schema TABLE, or every table of the database with a blank line between.
void ShowSchema(const std::vector<std::string>& words, TStatementRunner& runner) {
  if (words.size() > 2) return Complain("usage: .schema [TABLE]");
  if (words.size() == 2) return ShowTable(words[1], runner, SchemaText);
  // The texts end without a line feed and printf adds one, so the separator written before every
  // table after the first gives a blank line between tables.
  const char* separator = "";
  for (const std::string& name : runner.Database().ListTables()) {
    std::fputs(separator, stdout);
    ShowTable(name, runner, SchemaText);
    separator = "\n";
  }
}

void SetMode(const std::vector<std::string>& words, TStatementRunner& runner) {
  // A missing mode name and an unknown one both come out as nullopt and get the same usage
  // message.
  const std::optional<TOutputMode> mode =
      words.size() == 2 ? OutputModeNamed(words[1]) : std::nullopt;
  if (!mode) return Complain("usage: .mode table|csv|line");
  runner.Settings().mode = *mode;
}

void ReadScript(const std::vector<std::string>& words, TStatementRunner& runner) {
  if (words.size() != 2) return Complain("usage: .read FILE");
  runner.RunScriptFile(words[1], false);
}

}  // namespace

TDotOutcome RunDotCommand(const std::string& line, TStatementRunner& runner) {
  const std::vector<std::string> words = Words(line);
  // words.front() needs at least one word, so the line must hold more than blanks.
  const std::string_view command = words.front();
  // .exit is taken like .quit, though the help text lists only .quit.
  if (command == ".quit" || command == ".exit") return TDotOutcome::kQuit;
  if (command == ".tables") {
    ShowTables(runner);
  } else if (command == ".schema") {
    ShowSchema(words, runner);
  } else if (command == ".indexes") {
    ShowTable(words, runner, IndexDefinitionsText);
  } else if (command == ".timer") {
    SetSwitch(words, runner.Settings().timer);
  } else if (command == ".plan") {
    SetSwitch(words, runner.Settings().plan);
  } else if (command == ".mode") {
    SetMode(words, runner);
  } else if (command == ".read") {
    ReadScript(words, runner);
  } else if (command == ".help") {
    std::fputs(kDotHelp, stdout);
  } else {
    Complain("unknown command " + std::string(command) + "; .help lists the commands");
  }
  return TDotOutcome::kDone;
}

}  // namespace tessil
