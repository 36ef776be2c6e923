// integrateFog against the platform's bare arithmetic of a segment (two pow and one exp from its own math
// library, on the same inputs), timed in one run on any target: the win32 build has no Google Benchmark,
// and the figure that counts is the shipped DLL's. Both sides are timed in turns over the same segments,
// and each keeps its best run, so that a busy machine slows neither more than the other.
//
//   fog_ratio [--runs N] [--passes P] [--native-ns T]
// prints nanoseconds per segment for both, their ratio, and with --native-ns (integrateFog's figure from a
// native run) integrateFog against it. Built by scripts/compare_integral.sh, it also times another
// commit's integrateFog in the same turns and prints this one against it: on a shared machine two
// programs run one after the other do not see the same machine.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/fog_segment_mix.h"
#include "effect/fog_integral.h"

namespace {

using namespace fogbench;

constexpr const char *kUsage =
    "usage: fog_ratio [--runs N] [--passes P] [--native-ns T]\n"
    "Times integrateFog and the bare 2 pow + 1 exp over the same 4096 segments, P passes per run\n"
    "(default 40), and keeps the best of N runs (default 15). T: integrateFog's native figure in ns.\n";

// What the bare side computes goes here, so that none of it can be left out.
volatile double bareSink;

using Clock = std::chrono::steady_clock;

double nanosecondsPerCall(Clock::duration elapsed, std::size_t calls) {
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

using Integral = double(const double color[3], double falloff, double exponent, double groundLevel,
                         const HostVolumeAccess &access) noexcept;

double timeIntegral(Integral *integral, const std::vector<FogCall> &mix, int passes) {
  const Clock::time_point start = Clock::now();
  for (int pass = 0; pass < passes; ++pass) {
    for (const FogCall &call : mix) integral(kColor, call.falloff, call.exponent, call.groundLevel, call.access);
  }
  return nanosecondsPerCall(Clock::now() - start, mix.size() * passes);
}

double timeBareArithmetic(const std::vector<FogCall> &mix, int passes) {
  double sum = 0;
  const Clock::time_point start = Clock::now();
  for (int pass = 0; pass < passes; ++pass) {
    for (const FogCall &call : mix) {
      const BareResult result = bareArithmetic(call);
      sum += result.tau + result.opacity;
    }
  }
  const double nanoseconds = nanosecondsPerCall(Clock::now() - start, mix.size() * passes);
  bareSink = sum;
  return nanoseconds;
}

bool parsePositive(const char *text, double &out) {
  char *end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out > 0;
}

}  // namespace

#ifdef VX_OTHER_COMMIT
// Another commit's integrateFog, renamed (scripts/compare_integral.sh).
double otherIntegrateFog(const double color[3], double falloff, double exponent, double groundLevel,
                         const HostVolumeAccess &access) noexcept;
#endif

int main(int argc, char **argv) {
  double runs = 15, passes = 40, nativeNanoseconds = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    double *target = std::strcmp(argv[i], "--runs") == 0        ? &runs
                     : std::strcmp(argv[i], "--passes") == 0    ? &passes
                     : std::strcmp(argv[i], "--native-ns") == 0 ? &nativeNanoseconds
                                                                : nullptr;
    if (target == nullptr || i + 1 == argc || !parsePositive(argv[i + 1], *target)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    ++i;
  }

  const std::vector<FogCall> mix = makeMix(20261218);
  double bestFog = 1e300, bestBare = 1e300, bestOther = 1e300;
  for (int run = 0; run < static_cast<int>(runs); ++run) {
    bestFog = std::min(bestFog, timeIntegral(integrateFog, mix, static_cast<int>(passes)));
    bestBare = std::min(bestBare, timeBareArithmetic(mix, static_cast<int>(passes)));
#ifdef VX_OTHER_COMMIT
    bestOther = std::min(bestOther, timeIntegral(otherIntegrateFog, mix, static_cast<int>(passes)));
#endif
  }
  std::printf("integrateFog: %.2f ns per segment (best of %d runs)\n", bestFog, static_cast<int>(runs));
  std::printf("bare 2 pow + 1 exp of the platform's math library: %.2f ns per segment\n", bestBare);
  std::printf("integrateFog / bare = %.2f\n", bestFog / bestBare);
  if (nativeNanoseconds > 0) {
    std::printf("integrateFog / native integrateFog (%.2f ns) = %.2f\n", nativeNanoseconds,
                bestFog / nativeNanoseconds);
  }
#ifdef VX_OTHER_COMMIT
  std::printf("integrateFog of %s: %.2f ns per segment\n", VX_OTHER_COMMIT, bestOther);
  std::printf("integrateFog / integrateFog of %s = %.2f\n", VX_OTHER_COMMIT, bestFog / bestOther);
#else
  static_cast<void>(bestOther);
#endif
  return 0;
}
