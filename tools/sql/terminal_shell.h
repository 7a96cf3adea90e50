// The interactive face of tessil-sql: a prompt with line editing, history
// kept in the user's home folder, statements that span lines, dot-commands,
// and Ctrl-C stopping the running statement. A failed statement is reported
// and the shell goes on.
#pragma once

namespace tessil {

class TStatementRunner;

// Runs until end of input or .quit; returns the exit status (0).
int RunTerminal(TStatementRunner& runner);

}  // namespace tessil
