// PeakMegabytes: the peak resident memory of one piece of a benchmark's work,
// run alone in a fresh process (the benchmark program started again), so
// that nothing the parent holds counts.
//
// The child's own high-water mark is what counts. The kernel's resource
// usage of a child is no measure of it: a forked child starts with a copy of
// the parent's memory, and exec carries that copy's size into the child's
// peak, so every child would report at least what the parent held. The
// started program therefore writes the VmHWM line of its /proc/self/status
// (the peak of the memory it has since exec) down a pipe when it exits; any
// program that includes this header does so by itself (TPeakReport below).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tessil {

inline constexpr const char* kPeakPipeVariable = "TESSIL_PEAK_FD";

// The VmHWM of this process in kilobytes; -1 when /proc does not tell.
inline long OwnPeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// In a program started by PeakMegabytes: at exit, writes its peak down the
// pipe named by the environment.
struct TPeakReport {
  TPeakReport() {
    if (std::getenv(kPeakPipeVariable) != nullptr) std::atexit(&TPeakReport::Write);
  }
  static void Write() {
    const char* fd = std::getenv(kPeakPipeVariable);
    if (fd == nullptr) return;
    const std::string text = std::to_string(OwnPeakKilobytes());
    [[maybe_unused]] const ssize_t written = write(std::atoi(fd), text.c_str(), text.size());
  }
};
inline TPeakReport peak_report;

// Starts this program again as `self` with `arguments`, waits for it and
// returns its peak resident memory in megabytes; -1 when it failed.
inline double PeakMegabytes(const char* self, const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(self)};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    setenv(kPeakPipeVariable, std::to_string(pipe_ends[1]).c_str(), 1);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  std::string reported;
  char buffer[32];
  for (ssize_t n; child > 0 && (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    reported.append(buffer, size_t(n));
  close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return -1;
  }
  const long kilobytes = reported.empty() ? -1 : std::strtol(reported.c_str(), nullptr, 10);
  return kilobytes < 0 ? -1 : double(kilobytes) / 1024.0;
}

}  // namespace tessil
