// The dot-commands of the terminal: .tables, .schema [TABLE], .indexes TABLE,
// .timer on|off, .plan on|off, .mode table|csv|line, .read FILE, .help and
// .quit. They change the runner's settings or write what they show to
// standard output; a mistake is reported on standard error.
#pragma once

#include <string>

namespace tessil {

class TStatementRunner;

enum class TDotOutcome { kDone, kQuit };

TDotOutcome RunDotCommand(const std::string& line, TStatementRunner& runner);

}  // namespace tessil
