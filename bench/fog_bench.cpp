// Cost of the fog integral per segment: against the bare cost of its own arithmetic with the platform's pow and
// exp (and, given --native_ns=T, against the native figure), against a fixed-step ray marcher of the same
// density, and over segment lengths. A counting allocator shows that a call allocates nothing; the program
// exits with 1 when one does.

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/fog_segment_mix.h"
#include "effect/fog_integral.h"

namespace {

using namespace fogbench;

const std::vector<FogCall> &realisticMix() {
  static const std::vector<FogCall> mix = makeMix(20261218);
  return mix;
}

void runIntegrateFog(benchmark::State &state, const std::vector<FogCall> &mix) {
  std::size_t next = 0;
  const std::uint64_t before = allocationCount();
  for (auto _ : state) {
    const FogCall &call = mix[next];
    next = (next + 1) & (kMixSize - 1);
    benchmark::DoNotOptimize(integrateFog(kColor, call.falloff, call.exponent, call.groundLevel, call.access));
  }
  countAllocations(state, before);
}

// ---- integrateFog against its bare arithmetic.

void integrateFogOverMix(benchmark::State &state) { runIntegrateFog(state, realisticMix()); }
BENCHMARK(integrateFogOverMix);

// The same under a renderer's flush-to-zero and denormals-are-zero (MXCSR 0x9FC0): each call switches to the
// default state for its arithmetic and back before the sink.
void integrateFogOverMixUnderFlushToZero(benchmark::State &state) {
  const unsigned before = _mm_getcsr();
  _mm_setcsr(0x9FC0);
  runIntegrateFog(state, realisticMix());
  _mm_setcsr(before);
}
BENCHMARK(integrateFogOverMixUnderFlushToZero);

void bareArithmeticOverMix(benchmark::State &state) {
  const std::vector<FogCall> &mix = realisticMix();
  std::size_t next = 0;
  for (auto _ : state) {
    const BareResult result = bareArithmetic(mix[next]);
    next = (next + 1) & (kMixSize - 1);
    benchmark::DoNotOptimize(result.tau);
    benchmark::DoNotOptimize(result.opacity);
  }
}
BENCHMARK(bareArithmeticOverMix);

// The same arithmetic with the sample built and handed to the same sink: what is left of integrateFog's
// cost over this is its guards and its choice of form.
void bareArithmeticWithSampleOverMix(benchmark::State &state) {
  const std::vector<FogCall> &mix = realisticMix();
  std::size_t next = 0;
  for (auto _ : state) {
    const FogCall &call = mix[next];
    next = (next + 1) & (kMixSize - 1);
    const BareResult result = bareArithmetic(call);
    HostVolumeSample sample;
    sample.startDistance = call.access.nearDistance;
    sample.segmentLength = result.length;
    for (int c = 0; c < 3; ++c) {
      sample.opticalDepth[c] = result.tau;
      sample.color[c] = kColor[c] * result.opacity;
    }
    call.access.sampleSink(call.access.hostContext, &sample);
  }
}
BENCHMARK(bareArithmeticWithSampleOverMix);

// ---- A fixed-step midpoint marcher of the same density.

double marchFog(double falloff, double exponent, const FogSegment &segment, int steps) {
  const double step = segment.length / steps;
  double sum = 0;
  for (int i = 0; i < steps; ++i) {
    const double height = segment.nearHeight + segment.slope * ((i + 0.5) * step);
    sum += std::pow(falloff * height, -exponent);
  }
  return sum * step;
}

// Shares of the mix by which the marcher's error is reported.
constexpr struct {
  const char *counter;
  const char *share;
  double quantile;
} kMarchQuantiles[] = {
    {"err_p50", "half of the segments", 0.50},
    {"err_p90", "90% of the segments", 0.90},
    {"err_p99", "99% of the segments", 0.99},
    {"err_worst", "every segment", 1.00},
};

// Relative errors of the marcher against the closed form over the mix, sorted; once per step count.
const std::vector<double> &marchErrors(int steps) {
  static std::map<int, std::vector<double>> known;
  std::vector<double> &errors = known[steps];
  if (!errors.empty()) return errors;
  for (const FogCall &call : realisticMix()) {
    const FogSegment segment = fogSegment(call.groundLevel, call.access);
    const double exact = fogOpticalDepth(call.falloff, call.exponent, segment);
    const double error = std::fabs(marchFog(call.falloff, call.exponent, segment, steps) - exact) / exact;
    // A closed form that is not a number counts as missed by any marcher; it also keeps NaN out of the sort.
    errors.push_back(error >= 0 ? error : std::numeric_limits<double>::infinity());
  }
  std::sort(errors.begin(), errors.end());
  return errors;
}

void midpointMarcher(benchmark::State &state) {
  const std::vector<FogCall> &mix = realisticMix();
  const int steps = static_cast<int>(state.range(0));
  const std::vector<double> &errors = marchErrors(steps);
  std::size_t next = 0;
  for (auto _ : state) {
    const FogCall &call = mix[next];
    next = (next + 1) & (kMixSize - 1);
    const FogSegment segment = fogSegment(call.groundLevel, call.access);
    const double tau = marchFog(call.falloff, call.exponent, segment, steps);
    benchmark::DoNotOptimize(1 - std::exp(-tau));
  }
  for (const auto &quantile : kMarchQuantiles) {
    const auto rank = static_cast<std::size_t>(std::ceil(quantile.quantile * errors.size())) - 1;
    state.counters[quantile.counter] = errors[rank];
  }
}
BENCHMARK(midpointMarcher)->ArgName("steps")->RangeMultiplier(2)->Range(16, 4096);

// ---- Cost over segment lengths 1e-3..1e4, which a closed form should not depend on.

void integrateFogOverLength(benchmark::State &state) {
  static std::map<int, std::vector<FogCall>> mixes;
  const int decade = static_cast<int>(state.range(0));
  std::vector<FogCall> &mix = mixes[decade];
  if (mix.empty()) mix = makeMix(20261218 + decade, std::pow(10.0, decade));
  runIntegrateFog(state, mix);
}
BENCHMARK(integrateFogOverLength)->ArgName("log10_length")->DenseRange(-3, 4);

// ---- The figures that the run is for, printed after the table.

// The fewest steps measured that reach 1e-6. Past the last one the midpoint rule's error is taken to fall
// as steps^-2 and the cost to grow as steps: a lower bound, since before its asymptotic range the rule
// converges more slowly.
void reportMarcher(const FigureReporter &figures, const char *what, const char *counter, double fogNanoseconds) {
  int lastSteps = 0;
  for (int steps = 16; steps <= 4096; steps *= 2) {
    const std::string march = "midpointMarcher/steps:" + std::to_string(steps);
    const double nanoseconds = figures.nanoseconds(march);
    if (nanoseconds == 0) continue;
    if (figures.counter(march, counter) <= 1e-6) {
      std::printf("marcher at 1e-6 on %s: %d steps, %.0f ns = %.0f x integrateFog\n", what, steps, nanoseconds,
                  nanoseconds / fogNanoseconds);
      return;
    }
    lastSteps = steps;
  }
  if (lastSteps == 0) return;
  const std::string last = "midpointMarcher/steps:" + std::to_string(lastSteps);
  const double error = figures.counter(last, counter), lastNanoseconds = figures.nanoseconds(last);
  const double scale = std::sqrt(error / 1e-6);
  std::printf("marcher at 1e-6 on %s: not within %d steps (error %.3g); at least %.3g steps, %.3g ns = %.3g x "
              "integrateFog\n",
              what, lastSteps, error, lastSteps * scale, lastNanoseconds * scale,
              lastNanoseconds * scale / fogNanoseconds);
}

// integrateFog's native figure, when the run is given one.
double nativeNanoseconds = 0;

// The ratios and the marcher's steps for 1e-6.
void summarize(const FigureReporter &figures) {
  const double fog = figures.nanoseconds("integrateFogOverMix");
  const double bare = figures.nanoseconds("bareArithmeticOverMix");
  const double flushToZero = figures.nanoseconds("integrateFogOverMixUnderFlushToZero");
  if (fog > 0 && flushToZero > 0) {
    std::printf("integrateFog under flush-to-zero / in the default state = %.2f  (%.2f ns / %.2f ns)\n",
                flushToZero / fog, flushToZero, fog);
  }
  if (fog > 0 && nativeNanoseconds > 0) {
    std::printf("integrateFog / native integrateFog = %.2f  (%.2f ns / %.2f ns)\n", fog / nativeNanoseconds, fog,
                nativeNanoseconds);
  }
  const double withSample = figures.nanoseconds("bareArithmeticWithSampleOverMix");
  if (fog > 0 && bare > 0) std::printf("integrateFog / bare = %.2f  (%.2f ns / %.2f ns)\n", fog / bare, fog, bare);
  if (fog > 0 && withSample > 0) {
    std::printf("integrateFog / (bare + sample and sink) = %.2f  (%.2f ns / %.2f ns)\n", fog / withSample, fog,
                withSample);
  }

  double shortest = std::numeric_limits<double>::infinity(), longest = 0;
  for (int decade = -3; decade <= 4; ++decade) {
    const double length = figures.nanoseconds("integrateFogOverLength/log10_length:" + std::to_string(decade));
    if (length == 0) continue;
    shortest = std::min(shortest, length);
    longest = std::max(longest, length);
  }
  if (longest > 0) {
    std::printf("integrateFog over lengths 1e-3..1e4: %.2f..%.2f ns, slowest / fastest = %.2f\n", shortest,
                longest, longest / shortest);
  }

  if (fog > 0) {
    for (const auto &quantile : kMarchQuantiles) reportMarcher(figures, quantile.share, quantile.counter, fog);
  }
}

} // namespace

// --native_ns=T: integrateFog's figure from a native run, for a 32-bit run to be read against it.
int main(int argc, char **argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--native_ns=", 12) == 0) {
      nativeNanoseconds = std::strtod(argv[i] + 12, nullptr);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argv[kept] = nullptr;
  return runBenchmarks(kept, argv, summarize);
}
