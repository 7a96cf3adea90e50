// Runs a built program with its own arguments (no shell between, so any
// text can be an argument), feeding `input` on standard input and keeping
// standard output and standard error apart.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"

// The process's environment list, declared here so the spawned program inherits the test's
// variables unchanged.
extern char** environ;

namespace tessil::test {

// Result of one run. exit_code stays -1 when the program could not be started or was ended by a
// signal; out and err are then empty when nothing was written.
struct TProcessRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline TProcessRun RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& input = "") {
  // The three streams go through files in a temporary folder rather than through pipes, so waiting
  // for the child needs no reading loop and a large output cannot block it.
  TTempFolder streams;
  WriteFileText(streams / "in", input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (streams / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (streams / "out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (streams / "err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  TProcessRun run;
  // posix_spawn does not search PATH, so program must be a path to the executable. When the spawn
  // fails no child exists, nothing is waited for, and the exit code stays -1.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = FileText(streams / "out");
  run.err = FileText(streams / "err");
  return run;
}

}  // namespace tessil::test
