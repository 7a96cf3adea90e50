// Drives a program through a pseudo-terminal, as a person at a terminal
// would: type lines, wait for what the program writes, send Ctrl-C. Every
// wait has a deadline, so that a program that stops answering fails the
// test instead of hanging it.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessil::test {

class TPseudoTerminal {
 public:
  static constexpr int kSignalled = 128;
  static constexpr useconds_t kPause = 50'000;

  // Starts `program` with `arguments` and HOME set to `home`.
  TPseudoTerminal(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& home) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", "dumb", 1);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~TPseudoTerminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  TPseudoTerminal(const TPseudoTerminal&) = delete;
  TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

  bool Started() const { return pid_ > 0; }
  void Type(const std::string& text) { (void)!write(master_, text.data(), text.size()); }
  // Ctrl-C as the terminal sends it: SIGINT to the program.
  void Interrupt() { Type("\x03"); }

  // Reads until what was written since the last wait holds `text`; true
  // when it came before the deadline. The text read is in Seen().
  bool WaitFor(const std::string& text, std::chrono::seconds deadline = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (seen_.find(text, mark_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(int(left.count()))) return false;
    }
    mark_ = seen_.find(text, mark_) + text.size();
    return true;
  }
  const std::string& Seen() const { return seen_; }

  // Waits for the program to end; its exit status (128 and the signal when
  // a signal ended it), -1 when it did not end.
  int Wait() {
    constexpr int kTries = 400;  // 20 seconds
    for (int tries = 0; tries < kTries && !exited_; ++tries) {
      // Once the program has closed the terminal a read returns at once.
      if (!ReadSome(0)) usleep(kPause);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled + WTERMSIG(status);
      }
    }
    return exit_code_;
  }

 private:
  bool ReadSome(int milliseconds) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, milliseconds) <= 0) return false;
    char chunk[4096];
    const ssize_t count = read(master_, chunk, sizeof(chunk));
    if (count <= 0) return false;
    seen_.append(chunk, size_t(count));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
  std::string seen_;
  size_t mark_ = 0;
};

}  // namespace tessil::test
