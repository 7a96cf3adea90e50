#ifndef TESSIL_TOOLS_TABLE_TOOL_MAIN_H_
#define TESSIL_TOOLS_TABLE_TOOL_MAIN_H_

// The common frame of the programs that look at one table: argument parsing
// with the usage text, the password read from standard input (never from the
// command line, where other users could read it) and engine errors reported
// on standard error.

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace tessil {

// Takes the arguments every table tool knows: the password switch and the
// table's path. False for anything else, or a second path.
template <typename Request>
bool TakeCommonArgument(const std::string& argument, Request& request) {
  if (argument == "--password-stdin") {
    request.password_from_stdin = true;
  } else if (request.path.empty() && !argument.starts_with("--")) {
    request.path = argument;
  } else {
    return false;
  }
  return true;
}

// Parses the arguments into a `Request` (which has `password_from_stdin`),
// then runs `run(request, password)`. Returns the program's exit status: 2
// with the usage text when the arguments do not parse, 1 with the error's
// message when `run` throws, 0 otherwise.
template <typename Request, typename Parse, typename Run>
int RunTableTool(const char* program, const char* usage, int argc, char** argv, Parse parse,
                 Run run) {
  Request request;
  if (!parse(argc, argv, request)) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string password;
  if (request.password_from_stdin) std::getline(std::cin, password);
  try {
    run(request, password);
    return 0;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return 1;
  }
}

}  // namespace tessil

#endif  // TESSIL_TOOLS_TABLE_TOOL_MAIN_H_
