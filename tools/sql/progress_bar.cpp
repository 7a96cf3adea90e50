// While a statement runs, Ctrl-C raises a flag that the next progress
// report reads: the engine stops at a point of its choosing and hands back
// what it has. The handler is installed only for the statement's run;
// between statements SIGINT is ignored, since a handler that returns would
// leave the line editor in the middle of a read.
#include "tools/sql/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

namespace tessil {
namespace {

constexpr int kBarWidth = 40;
// Quick statements show no bar: it would only flicker.
constexpr std::chrono::milliseconds kBarDelay{200};

volatile std::sig_atomic_t interrupted = 0;
bool catching = false;

extern "C" void OnInterrupt(int) {
  interrupted = 1;
}

void HandleInterrupts(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

TProgressBar::TProgressBar() : draw_(isatty(STDERR_FILENO) != 0) {
  interrupted = 0;
  if (catching) HandleInterrupts(OnInterrupt);
}

TProgressBar::~TProgressBar() {
  if (catching) HandleInterrupts(SIG_IGN);
  Finish();
}

void TProgressBar::CatchInterrupts() {
  catching = true;
  HandleInterrupts(SIG_IGN);
}

std::function<bool(int)> TProgressBar::Callback() {
  return [this](int percent) { return Report(percent); };
}

bool TProgressBar::Report(int percent) {
  if (interrupted) {
    stopped_ = true;
    return false;
  }
  if (!draw_ || std::chrono::steady_clock::now() - start_ < kBarDelay) return true;
  const int filled = kBarWidth * std::clamp(percent, 0, 100) / 100;
  const std::string bar =
      std::string(size_t(filled), '#') + std::string(size_t(kBarWidth - filled), '.');
  std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), percent);
  std::fflush(stderr);
  drawn_ = true;
  return true;
}

void TProgressBar::Finish() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%*s\r", kBarWidth + 8, "");
  drawn_ = false;
}

}  // namespace tessil
