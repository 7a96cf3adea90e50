// TProgressReporter: turns a long operation's bytes or records done into the
// percentages its progress callback receives: 0 first, then each time the
// percentage has advanced by at least the step, and 100 at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tessil {

// Receives the name of what is worked on and the percentage done.
using TProgressCallback = std::function<void(const std::string& name, int percent)>;

class TProgressReporter {
 public:
  // `step` of 0 reports only the start and the end. An empty callback makes
  // every call do nothing.
  TProgressReporter(TProgressCallback callback, std::string name, int step)
      : callback_(std::move(callback)), name_(std::move(name)), step_(step) {}

  void Start() { Report(0); }
  void Advance(uint64_t done, uint64_t total) {
    if (total == 0 || step_ <= 0) return;
    const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
    if (percent >= last_ + step_) Report(percent);
  }
  void Finish() { Report(100); }

 private:
  void Report(int percent) {
    last_ = percent;
    if (callback_) callback_(name_, percent);
  }

  TProgressCallback callback_;
  std::string name_;
  int step_;
  int last_ = 0;
};

}  // namespace tessil
