#pragma once
// What the benchmarks share: the allocations of a run as a counter, and a reporter that keeps each
// benchmark's time and counters for the summary a program prints after the table. A program whose runs
// allocated exits with 1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/allocation/counting_allocator.h"

// Allocations per iteration since before, in the counter that FigureReporter checks.
inline void countAllocations(benchmark::State &state, std::uint64_t before) {
  state.counters["allocs_per_call"] = benchmark::Counter(static_cast<double>(allocationCount() - before),
                                                         benchmark::Counter::kAvgIterations);
}

class FigureReporter : public benchmark::ConsoleReporter {
public:
  // Coloured on a terminal only, as the library's own reporter.
  FigureReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

  // Keeps each repetition's time; with --benchmark_report_aggregates_only only the median comes.
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
      Figure &figure = figures_[run.run_name.str()];
      const double nanoseconds = run.GetAdjustedRealTime() * nanosecondsPer(run.time_unit);
      (median ? figure.medians : figure.repetitions).push_back(nanoseconds);
      for (const auto &[name, counter] : run.counters) figure.counters[name] = counter.value;
    }
  }

  // The median time of a benchmark in nanoseconds; 0 if it did not run.
  double nanoseconds(const std::string &name) const {
    const auto found = figures_.find(name);
    if (found == figures_.end()) return 0;
    std::vector<double> times =
        found->second.repetitions.empty() ? found->second.medians : found->second.repetitions;
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }
  // A counter of a benchmark's last run; 0 if it has none.
  double counter(const std::string &name, const std::string &counter) const {
    const auto found = figures_.find(name);
    if (found == figures_.end()) return 0;
    const auto value = found->second.counters.find(counter);
    return value == found->second.counters.end() ? 0 : value->second;
  }
  // The names of the benchmarks that ran, in order.
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto &entry : figures_) all.push_back(entry.first);
    return all;
  }

  // Names each benchmark whose runs allocated; false if one did.
  bool reportAllocations() const {
    bool clean = true;
    for (const std::string &name : names()) {
      const double allocations = counter(name, "allocs_per_call");
      if (allocations == 0) continue;
      std::printf("%s: %g allocations per call, expected none\n", name.c_str(), allocations);
      clean = false;
    }
    return clean;
  }

private:
  struct Figure {
    std::vector<double> repetitions;
    std::vector<double> medians;
    std::map<std::string, double> counters;
  };

  static double nanosecondsPer(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond: return 1;
    case benchmark::kMicrosecond: return 1e3;
    case benchmark::kMillisecond: return 1e6;
    case benchmark::kSecond: return 1e9;
    }
    return 1;
  }

  std::map<std::string, Figure> figures_;
};

// Runs the benchmarks the command line selects, prints summarize(figures) after the table, then checks
// the allocations. The exit code: 0; 1 when a run allocated; 2 for an unknown argument.
template <class Summarize> int runBenchmarks(int argc, char **argv, Summarize summarize) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  FigureReporter figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  summarize(static_cast<const FigureReporter &>(figures));
  const bool clean = figures.reportAllocations();
  benchmark::Shutdown();
  return clean ? 0 : 1;
}
