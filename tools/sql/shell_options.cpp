/*
 * Parses the shell's command line into TShellOptions in one pass over argv. A switch that takes a
 * value consumes the next argument. A flag sets its member through the kFlags table. An argument
 * without a leading dash is the folder. The first error stops the parse and comes back as text,
 * and the options stay filled as far as parsing went. OutputModeNamed is also what the .mode
 * dot-command uses, so both accept the same names.
 */
#include "tools/sql/shell_options.h"

#include <string_view>
#include <utility>

namespace tessil {

const char* const kShellUsage =
    "usage: tessil-sql [options] [FOLDER]\n"
    "Runs SQL against the database folder FOLDER (the current folder by default;\n"
    "\"Memory\" is the in-memory database). Reads the statements of -c, of -f or of\n"
    "standard input, split at \";\".\n"
    "  -c SQL                run SQL (may be repeated)\n"
    "  -f FILE               run the script FILE\n"
    "  --mode table|csv|line how rows are written (table on a terminal, else csv)\n"
    "  --timer               each statement's time and rows affected on standard error\n"
    "  --plan                each statement's plan report on standard error\n"
    "  --password-file FILE  passwords of encrypted tables, one a line\n"
    "  --keep-going          run on after a failed statement\n"
    "  --help                this text\n";

std::optional<TOutputMode> OutputModeNamed(const std::string& name) {
  // Names must match exactly, so "CSV" gives nullopt.
  if (name == "table") return TOutputMode::kTable;
  if (name == "csv") return TOutputMode::kCsv;
  if (name == "line") return TOutputMode::kLine;
  return std::nullopt;
}

namespace {

// The switches that take no value, and the setting each turns on.
constexpr std::pair<std::string_view, bool TShellOptions::*> kFlags[] = {
    {"--timer", &TShellOptions::timer},
    {"--plan", &TShellOptions::plan},
    {"--keep-going", &TShellOptions::keep_going},
    {"--help", &TShellOptions::help},
    {"-h", &TShellOptions::help},
};

// Takes the value of a switch NeedsValue names; an error text for a value
// that does not fit.
std::optional<std::string> TakeValued(std::string_view name, const std::string& value,
                                      TShellOptions& options) {
  // -c may repeat, and each one adds a command in order; a repeated -f, --password-file or --mode
  // keeps the last value.
  if (name == "-c") {
    options.commands.push_back(value);
  } else if (name == "-f") {
    options.script = value;
  } else if (name == "--password-file") {
    options.password_file = value;
  } else if (name == "--mode") {
    options.mode = OutputModeNamed(value);
    // After an unknown mode the member is left empty and the error ends parsing.
    if (!options.mode) return "unknown mode \"" + value + "\"";
  }
  return std::nullopt;
}

bool NeedsValue(std::string_view name) {
  return name == "-c" || name == "-f" || name == "--password-file" || name == "--mode";
}

bool TakeFlag(std::string_view name, TShellOptions& options) {
  for (const auto& [flag, setting] : kFlags) {
    if (name != flag) continue;
    options.*setting = true;
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> ParseShellOptions(int argc, char** argv, TShellOptions& options) {
  bool folder_given = false;
  // argv[0] is the program name and is skipped.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (NeedsValue(argument)) {
      if (i + 1 >= argc) return argument + " needs a value";
      // The next argument is taken as the value whatever it looks like, so `-c -f` gives the SQL
      // command "-f".
      if (std::optional<std::string> error = TakeValued(argument, argv[++i], options)) {
        return error;
      }
    } else if (TakeFlag(argument, options)) {
      continue;
    } else if (argument.starts_with("-")) {
      return "unknown option " + argument;
    } else if (folder_given) {
      return "more than one folder: " + argument;
    } else {
      options.folder = argument;
      folder_given = true;
    }
  }
  // This is checked after all arguments, so it applies whatever order -c and -f come in.
  if (options.script && !options.commands.empty()) return "-c and -f do not go together";
  return std::nullopt;
}

}  // namespace tessil
