// What the command line of tessil-sql asks for. Passwords are never taken
// from it (other users can read a command line): only from a file or the
// terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessil {

enum class TOutputMode { kTable, kCsv, kLine };

struct TShellOptions {
  std::string folder = ".";           // "Memory" is the in-memory database
  std::vector<std::string> commands;  // -c, in order
  std::optional<std::string> script;  // -f
  std::optional<TOutputMode> mode;    // none: table on a terminal, csv otherwise
  std::optional<std::string> password_file;
  bool timer = false;
  bool plan = false;
  bool keep_going = false;
  bool help = false;
};

extern const char* const kShellUsage;

// Fills `options` from the arguments; an error text for arguments that do
// not parse (an unknown switch, a missing value, a second folder).
std::optional<std::string> ParseShellOptions(int argc, char** argv, TShellOptions& options);

// The mode a name stands for ("table", "csv", "line"), or none.
std::optional<TOutputMode> OutputModeNamed(const std::string& name);

}  // namespace tessil
