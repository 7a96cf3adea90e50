// The progress of one statement: a bar on standard error while it is a
// terminal and the statement has run for a moment, fed by the engine's
// progress callback, and the way Ctrl-C stops
// the statement (the callback answers "stop" once SIGINT was caught).
#pragma once

#include <chrono>
#include <functional>

namespace tessil {

class TProgressBar {
 public:
  TProgressBar();
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  // What the engine calls with the percentage done; false asks it to stop.
  std::function<bool(int percent)> Callback();
  // Clears the bar when one was drawn.
  void Finish();
  // Ctrl-C stopped the statement.
  bool Stopped() const { return stopped_; }

  // From now on Ctrl-C stops the running statement instead of the program,
  // and is ignored between statements (the line editor then stays as it is).
  static void CatchInterrupts();

 private:
  bool Report(int percent);

  bool draw_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool drawn_ = false;
  bool stopped_ = false;
};

}  // namespace tessil
