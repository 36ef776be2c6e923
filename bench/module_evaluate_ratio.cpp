// What a host pays per call of the module file's evaluate callback, on any target: the win32 build, whose
// module file is the plug-in that ships, has no Google Benchmark. The evaluations of module_evaluate_bench
// (camera rays of the default fog, the four parameter reads answered by a bare service) and integrateFog
// alone on the same segments are timed in turns, each keeping its best run, so that a busy machine slows
// neither more than the other.
//
//   module_evaluate_ratio [--runs N] [--passes P]
// prints nanoseconds per call for both and their ratio. Independent calls, one after another, as
// module_evaluate_bench's throughput rows.
//
// integrateFog is measured on purpose: it is the yardstick of the ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/module_evaluation.h"

namespace {

using namespace moduleeval;
using Clock = std::chrono::steady_clock;

constexpr const char *kUsage =
    "usage: module_evaluate_ratio [--runs N] [--passes P]\n"
    "Times the module file's evaluate callback and integrateFog alone over the same 4096 camera rays,\n"
    "P passes per run (default 40), and keeps the best of N runs (default 15).\n";

// What the calls return goes here, so that none of them can be left out.
volatile double resultSink;

double nanosecondsPerCall(Clock::duration elapsed, std::size_t calls) {
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

double timeEvaluate(const EvaluationHost &host, std::vector<HostVolumeAccess> &segments, int passes) {
  const auto evaluate = host.session.handlerRecord().evaluate;
  double sum = 0;
  const Clock::time_point start = Clock::now();
  for (int pass = 0; pass < passes; ++pass)
    for (HostVolumeAccess &access : segments) sum += evaluate(host.instance, &access);
  const double nanoseconds = nanosecondsPerCall(Clock::now() - start, segments.size() * passes);
  resultSink = sum;
  return nanoseconds;
}

double timeIntegral(const std::vector<HostVolumeAccess> &segments, int passes) {
  double sum = 0;
  const Clock::time_point start = Clock::now();
  for (int pass = 0; pass < passes; ++pass)
    for (const HostVolumeAccess &access : segments)
      sum += integrateFog(kColor, kFalloff, kExponent, kGroundLevel, access);
  const double nanoseconds = nanosecondsPerCall(Clock::now() - start, segments.size() * passes);
  resultSink = sum;
  return nanoseconds;
}

bool parsePositive(const char *text, double &out) {
  char *end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= 1;
}

} // namespace

int main(int argc, char **argv) {
  double runs = 15, passes = 40;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    double *target = std::strcmp(argv[i], "--runs") == 0     ? &runs
                     : std::strcmp(argv[i], "--passes") == 0 ? &passes
                                                             : nullptr;
    if (target == nullptr || i + 1 == argc || !parsePositive(argv[i + 1], *target)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    ++i;
  }
  const EvaluationHost host(true);
  if (!host.problem.empty()) {
    std::fprintf(stderr, "module_evaluate_ratio: %s\n", host.problem.c_str());
    return 1;
  }
  std::vector<HostVolumeAccess> segments = mix(); // the callback takes the record as the host hands it
  double bestEvaluate = 1e300, bestIntegral = 1e300;
  for (int run = 0; run < static_cast<int>(runs); ++run) {
    bestEvaluate = std::min(bestEvaluate, timeEvaluate(host, segments, static_cast<int>(passes)));
    bestIntegral = std::min(bestIntegral, timeIntegral(segments, static_cast<int>(passes)));
  }
  std::printf("evaluate callback of %s: %.2f ns per call (best of %d runs)\n", VX_MODULE_FILE, bestEvaluate,
              static_cast<int>(runs));
  std::printf("integrateFog alone: %.2f ns per call\n", bestIntegral);
  std::printf("evaluate / integrateFog = %.2f\n", bestEvaluate / bestIntegral);
  return 0;
}
