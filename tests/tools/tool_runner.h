// Runs one of the command-line programs as a user would, for the tools'
// tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

namespace tessil {

struct TToolRun {
  int exit_code;
  std::string output;  // standard output and standard error together
};

// Runs `program` with `arguments`, feeding `input` and a line end on
// standard input.
inline TToolRun RunTool(const std::string& program, const std::string& arguments,
                        const std::string& input = "") {
  const std::string command =
      "printf '%s\\n' '" + input + "' | " + program + " " + arguments + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char chunk[512];
  while (size_t read = fread(chunk, 1, sizeof(chunk), pipe.get()))
    output.append(chunk, read);
  const int status = pclose(pipe.release());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace tessil
