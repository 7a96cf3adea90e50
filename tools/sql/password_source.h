// Where the passwords of encrypted tables come from: a file of one password
// a line for scripts, or the terminal, asked without echo when a table needs
// one the session lacks. Never the command line, and a password is never
// written anywhere.
#pragma once

#include <optional>
#include <string>

namespace tessil {

class TDataSession;

// Adds every line of the file at `path` (a trailing "\r" dropped, empty lines
// skipped) to the session's passwords. An error text when the file cannot
// be read.
std::optional<std::string> AddPasswordsFromFile(TDataSession& session, const std::string& path);

// Makes the session ask the controlling terminal for a password when none of
// its own opens a table; an empty answer gives up.
void AskPasswordsAtTerminal(TDataSession& session);

}  // namespace tessil
