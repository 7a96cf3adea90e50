// tessil-sql: runs SQL against a database folder, from -c, a script file or
// standard input, or interactively when standard input is a terminal. It
// uses the engine as an application does (a session, a database, a
// statement per piece of the script) and holds no engine logic of its own.
//
// Exit status: 0 when every statement ran, 1 when one failed (or the
// database or a file could not be opened), 2 for arguments that do not parse.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/tables/data_directory.h"
#include "tools/sql/password_source.h"
#include "tools/sql/shell_options.h"
#include "tools/sql/statement_runner.h"
#include "tools/sql/terminal_shell.h"

namespace tessil {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::string ReadStandardInput() {
  std::ostringstream text;
  text << std::cin.rdbuf();
  return text.str();
}

TRunSettings InitialSettings(const TShellOptions& options) {
  const TOutputMode mode = isatty(STDOUT_FILENO) ? TOutputMode::kTable : TOutputMode::kCsv;
  return {options.mode.value_or(mode), options.timer, options.plan};
}

// Runs what the options ask for against `database`; the exit status.
int RunInput(const TShellOptions& options, TDataDirectory& database) {
  TStatementRunner runner(database, InitialSettings(options));
  if (!options.commands.empty()) {
    bool all_ran = true;
    for (const std::string& command : options.commands) {
      all_ran = runner.RunScript(command, options.keep_going) && all_ran;
      if (!all_ran && !options.keep_going) break;
    }
    return all_ran ? 0 : kExitFailed;
  }
  if (options.script) {
    return runner.RunScriptFile(*options.script, options.keep_going) ? 0 : kExitFailed;
  }
  if (isatty(STDIN_FILENO)) return RunTerminal(runner);
  return runner.RunScript(ReadStandardInput(), options.keep_going) ? 0 : kExitFailed;
}

// Progress in steps of 1%: the finest the engine reports, so that the bar
// moves smoothly and Ctrl-C is answered soon.
constexpr uint16_t kProgressSteps = 100;

int RunShell(const TShellOptions& options) {
  TDataSession session;
  TSessionSettings settings = session.Settings();
  settings.progress_steps = kProgressSteps;
  session.SetSettings(settings);
  if (options.password_file) {
    if (std::optional<std::string> error = AddPasswordsFromFile(session, *options.password_file)) {
      std::fprintf(stderr, "tessil-sql: %s\n", error->c_str());
      return kExitFailed;
    }
  }
  if (isatty(STDIN_FILENO)) AskPasswordsAtTerminal(session);
  const bool memory = TDataDirectory::IsMemoryName(options.folder);
  if (!memory && !std::filesystem::is_directory(options.folder)) {
    std::fprintf(stderr, "tessil-sql: no database folder %s\n", options.folder.c_str());
    return kExitFailed;
  }
  TDataDirectory& database =
      session.OpenDatabase(options.folder, memory ? std::string() : options.folder);
  const int status = RunInput(options, database);
  session.CloseDatabase(&database);
  return status;
}

}  // namespace
}  // namespace tessil

int main(int argc, char** argv) {
  tessil::TShellOptions options;
  if (std::optional<std::string> error = tessil::ParseShellOptions(argc, argv, options)) {
    std::fprintf(stderr, "tessil-sql: %s\n%s", error->c_str(), tessil::kShellUsage);
    return tessil::kExitUsage;
  }
  if (options.help) {
    std::fputs(tessil::kShellUsage, stdout);
    return 0;
  }
  tessil::TDataEngine& engine = tessil::TDataEngine::Instance();
  int status = tessil::kExitFailed;
  engine.Start();
  try {
    status = tessil::RunShell(options);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.what());
  }
  engine.Stop();
  return status;
}
