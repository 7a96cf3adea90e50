#include "tools/sql/password_source.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/core/data_session.h"

namespace tessil {
namespace {

// Shows `prompt` and reads a line from the terminal with its echo off. The
// echo goes off before the prompt shows, so that nothing typed after the
// prompt is echoed, and typed-ahead input is kept.
std::string ReadHiddenLine(FILE* terminal, const char* prompt) {
  const int fd = fileno(terminal);
  termios saved{};
  const bool is_terminal = tcgetattr(fd, &saved) == 0;
  if (is_terminal) {
    termios hidden = saved;
    hidden.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(fd, TCSANOW, &hidden);
  }
  std::fputs(prompt, terminal);
  std::fflush(terminal);
  std::string line;
  for (int c = std::fgetc(terminal); c != EOF && c != '\n'; c = std::fgetc(terminal)) {
    line += char(c);
  }
  if (is_terminal) tcsetattr(fd, TCSANOW, &saved);
  return line;
}

}  // namespace

std::optional<std::string> AddPasswordsFromFile(TDataSession& session, const std::string& path) {
  std::ifstream file(path);
  if (!file) return "cannot read the password file " + path + ": " + std::strerror(errno);
  for (std::string line; std::getline(file, line);) {
    if (line.ends_with('\r')) line.pop_back();
    if (!line.empty()) session.AddPassword(line);
  }
  return std::nullopt;
}

void AskPasswordsAtTerminal(TDataSession& session) {
  session.SetPasswordCallback([&session] {
    std::unique_ptr<FILE, int (*)(FILE*)> terminal(std::fopen("/dev/tty", "r+"), std::fclose);
    if (!terminal) return false;
    const std::string password = ReadHiddenLine(terminal.get(), "Password: ");
    std::fputs("\n", terminal.get());
    if (password.empty()) return false;
    session.AddPassword(password);
    return true;
  });
}

}  // namespace tessil
