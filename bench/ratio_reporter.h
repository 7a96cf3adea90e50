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
    // In seconds, whatever unit each run is shown in.
    for (const Run& run : runs) {
      seconds_per_iteration_[run.benchmark_name()] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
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

  // Prints the time of run `name` and whether it stays under `target`
  // seconds, when a filter left it to run.
  void PrintTime(const std::string& what, const std::string& name, double target) {
    if (!seconds_per_iteration_.contains(name)) return;
    const double seconds = seconds_per_iteration_[name];
    std::printf("%-44s time %8.3f ms  (target < %.3f ms) %s\n", what.c_str(), seconds * 1e3,
                target * 1e3, seconds < target ? "ok" : "SLOWER");
  }

  // Registers each (name, function) of `runs` to run `rounds` times, timed
  // in milliseconds, and runs those the command line selects, reporting here.
  template <typename TRuns>
  void RunRounds(int& argc, char** argv, const TRuns& runs, int rounds) {
    rounds_ = rounds;
    for (const auto& [name, run] : runs)
      benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond)->Iterations(rounds);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(this);
    std::printf("\n");
  }
  // PrintRatio for two runs of RunRounds, by the names they were given.
  void PrintRoundsRatio(const std::string& what, const std::string& ours,
                        const std::string& reference, double target = 0) {
    const std::string rounds = "/iterations:" + std::to_string(rounds_);
    PrintRatio(what, ours + rounds, reference + rounds, target);
  }

 private:
  std::map<std::string, double> seconds_per_iteration_;
  int rounds_ = 1;
};

}  // namespace tessil
