#include "tools/sql/dot_commands.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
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
    ".schema TABLE        the table's definition as a CREATE TABLE statement\n"
    ".indexes TABLE       the table's secondary indexes as CREATE INDEX statements\n"
    ".timer on|off        each statement's time and rows affected\n"
    ".plan on|off         each statement's plan report\n"
    ".mode table|csv|line how rows are written\n"
    ".read FILE           run the statements of FILE\n"
    ".help                this text\n"
    ".quit                leave the shell\n";

std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;)
    words.push_back(word);
  return words;
}

void Complain(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

void SetSwitch(const std::vector<std::string>& words, bool& setting) {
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

// Shows what `text` makes of table `words[1]`, read through a cursor of its own.
void ShowTable(const std::vector<std::string>& words, TStatementRunner& runner,
               const std::function<std::string(const TDataCursor&)>& text) {
  if (words.size() != 2) return Complain("usage: " + words[0] + " TABLE");
  try {
    std::unique_ptr<TDataCursor> cursor = TDataCursor::Create(runner.Database());
    cursor->SetTableName(words[1]);
    cursor->SetOptions({.read_only = true});
    cursor->OpenCursor();
    const std::string shown = text(*cursor);
    if (!shown.empty()) std::printf("%s\n", shown.c_str());
  } catch (const std::exception& error) {
    Complain(error.what());
  }
}

void SetMode(const std::vector<std::string>& words, TStatementRunner& runner) {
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
  const std::string_view command = words.front();
  if (command == ".quit" || command == ".exit") return TDotOutcome::kQuit;
  if (command == ".tables") {
    ShowTables(runner);
  } else if (command == ".schema") {
    ShowTable(words, runner, TableDefinitionText);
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
