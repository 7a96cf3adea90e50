// TRatioReporter: prints the benchmarks as usual, then our time against the
// reference's for each pair, so that every run states its ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tessil {

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      seconds_per_iteration_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }

  // Prints "ours / reference" for one pair, when a filter left both to run,
  // and whether it meets `target` (a time ratio; 0 for none).
  void PrintRatio(const std::string& what, const std::string& ours, const std::string& reference,
                  double target = 0) {
    if (!seconds_per_iteration_.contains(ours) || !seconds_per_iteration_.contains(reference)) {
      return;
    }
    const double ratio = seconds_per_iteration_[ours] / seconds_per_iteration_[reference];
    std::printf("%-44s time ratio %6.2f", what.c_str(), ratio);
    if (target > 0) std::printf("  (target <= %.2f) %s", target, ratio <= target ? "ok" : "SLOWER");
    std::printf("\n");
  }

 private:
  std::map<std::string, double> seconds_per_iteration_;
};

}  // namespace tessil
