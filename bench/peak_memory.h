// PeakMegabytes: the peak resident memory of one piece of a benchmark's work,
// run alone in a fresh process (the benchmark program started again), so
// that nothing the parent holds counts.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tessil {

// Starts this program again as `self` with `arguments`, waits for it and
// returns its peak resident memory in megabytes; -1 when it failed.
inline double PeakMegabytes(const char* self, const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(self)};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes
}

}  // namespace tessil
