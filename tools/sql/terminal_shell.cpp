// Lines are gathered until they hold a ";" outside quotes and comments; the
// statements they complete run, and what follows the last ";" waits for the
// next line under the continuation prompt. A line starting with "." while
// nothing waits is a dot-command. Each line typed goes into the history,
// which is read at the start and written at the end, readable by the user
// alone. Passwords never reach it: they are read apart, without echo.
#include "tools/sql/terminal_shell.h"

#include <editline/readline.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "sql/script_splitter.h"
#include "tools/sql/dot_commands.h"
#include "tools/sql/progress_bar.h"
#include "tools/sql/statement_runner.h"

namespace tessil {
namespace {

constexpr const char* kPrompt = "tessil> ";
constexpr const char* kContinuationPrompt = "   ...> ";
constexpr const char* kHistoryName = ".tessil_sql_history";
constexpr int kHistoryLines = 1000;

std::optional<std::string> HistoryPath() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::string(home) + "/" + kHistoryName;
}

// The next line typed, without its line end; none at end of input.
std::optional<std::string> ReadLine(const char* prompt) {
  std::unique_ptr<char, decltype(&std::free)> line(readline(prompt), &std::free);
  if (!line) return std::nullopt;
  return std::string(line.get());
}

bool IsBlankLine(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

int RunTerminal(TStatementRunner& runner) {
  TProgressBar::CatchInterrupts();
  rl_catch_signals = 0;
  const std::optional<std::string> history = HistoryPath();
  using_history();
  stifle_history(kHistoryLines);
  if (history) read_history(history->c_str());
  std::string pending;
  while (const std::optional<std::string> line =
             ReadLine(pending.empty() ? kPrompt : kContinuationPrompt)) {
    if (!IsBlankLine(*line)) add_history(line->c_str());
    if (pending.empty() && line->starts_with('.')) {
      if (RunDotCommand(*line, runner) == TDotOutcome::kQuit) break;
      continue;
    }
    pending += *line + "\n";
    TScriptSplit split = SplitScript(pending);
    for (const TScriptStatement& statement : split.complete)
      runner.Run(statement);
    // The split trims the line end that the next line needs as a separator.
    pending = split.rest.text.empty() ? "" : split.rest.text + "\n";
  }
  if (history) {
    write_history(history->c_str());
    // Statements may hold private values: only the user may read them.
    chmod(history->c_str(), S_IRUSR | S_IWUSR);
  }
  return 0;
}

}  // namespace tessil
