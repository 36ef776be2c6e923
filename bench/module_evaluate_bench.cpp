// Cost of the module's own evaluation: the evaluate callback of the module file's handler record, with
// its four parameter reads answered by a bare parameter service of this program's own (it copies values
// and checks nothing), against integrateFog alone on the same segments in the same run. The summary
// gives the ratios (targets: latency at most 1.10, throughput at most 1.35) and exits with 1 when an
// evaluation allocates.
//
// Each comparison is made twice, like with like:
// - throughput: independent calls, one after another. The CPU overlaps successive calls, and a short
//   call (integrateFog alone) overlaps better than a long one (four host reads and two dispatches
//   ahead of the same integral), so this ratio also charges the evaluation with the overlap it loses;
// - latency: each call's segment is chosen from what the call before produced, so no call starts its
//   integral before the one before has finished, for integrateFog alone as for the evaluation. The
//   parameter reads do not depend on the segment and may still start early, as they may in a host.
//
// The stand-in host's own speed is no target; its rendering row, evaluations through HostSession from
// 1 to 16 threads without journaling, is reported to show that its reads scale with the threads.
//
// integrateFog is measured on purpose: it is the baseline of every ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "bench/fog_segment_mix.h"
#include "bench/module_evaluation.h"
#include "effect/fog_integral.h"
#include "host/host_session.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

using namespace moduleeval;
using fogbench::kMixSize;
using fogbench::sinkSlot;

// The segment after next, known only once the call on next has finished: it takes the sign bit of what
// the call produced (its sample, as the sink kept it, and its result). That bit is 0 for every segment
// of the mix, which lies above the ground with a positive length, so the latency loops visit the
// segments in the order of the throughput loops.
std::size_t segmentAfter(std::size_t next, double result) {
  const double produced = sinkSlot + result;
  std::uint64_t bits;
  std::memcpy(&bits, &produced, sizeof bits);
  return (next + 1 + static_cast<std::size_t>(bits >> 63)) & (kMixSize - 1);
}

// Throughput: the next segment does not wait for the call before.
void integrateFogAlone(benchmark::State &state) {
  const std::vector<HostVolumeAccess> &segments = mix();
  std::size_t next = 0;
  const std::uint64_t before = allocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(integrateFog(kColor, kFalloff, kExponent, kGroundLevel, segments[next]));
    next = (next + 1) & (kMixSize - 1);
  }
  countAllocations(state, before);
}
BENCHMARK(integrateFogAlone);

// Latency: the next segment is chosen from this call's sample and result.
void integrateFogAloneLatency(benchmark::State &state) {
  const std::vector<HostVolumeAccess> &segments = mix();
  std::size_t next = 0;
  const std::uint64_t before = allocationCount();
  for (auto _ : state)
    next = segmentAfter(next, integrateFog(kColor, kFalloff, kExponent, kGroundLevel, segments[next]));
  benchmark::DoNotOptimize(next);
  countAllocations(state, before);
}
BENCHMARK(integrateFogAloneLatency);

// rayFlags routes the call to evaluate (bit 0x2 set) or evaluateAlternate (clear). Under latency the next
// segment is chosen from this call's sample and result, as in integrateFogAloneLatency.
template <bool latency> void evaluateThroughCallbackWithABareHost(benchmark::State &state) {
  EvaluationHost host(true);
  if (!host.problem.empty()) {
    state.SkipWithError(host.problem.c_str());
    return;
  }
  std::vector<HostVolumeAccess> segments = mix();
  for (HostVolumeAccess &access : segments) access.rayFlags = static_cast<std::uint32_t>(state.range(0));
  const auto evaluate = host.session.handlerRecord().evaluate;
  std::size_t next = 0;
  const std::uint64_t before = allocationCount();
  for (auto _ : state) {
    if constexpr (latency) {
      next = segmentAfter(next, evaluate(host.instance, &segments[next]));
    } else {
      benchmark::DoNotOptimize(evaluate(host.instance, &segments[next]));
      next = (next + 1) & (kMixSize - 1);
    }
  }
  benchmark::DoNotOptimize(next);
  countAllocations(state, before);
}
void evaluateThroughCallback(benchmark::State &state) { evaluateThroughCallbackWithABareHost<false>(state); }
void evaluateThroughCallbackLatency(benchmark::State &state) { evaluateThroughCallbackWithABareHost<true>(state); }
BENCHMARK(evaluateThroughCallback)->ArgName("rayFlags")->Arg(kHostRayEvaluate)->Arg(0);
BENCHMARK(evaluateThroughCallbackLatency)->ArgName("rayFlags")->Arg(kHostRayEvaluate)->Arg(0);

// The stand-in host rendering: HostSession::evaluate from every thread at once on one instance, its
// reads counted rather than journaled. Reported only; the time is per evaluation of each thread.
EvaluationHost *renderingHost = nullptr;
void startRendering(const benchmark::State &) { renderingHost = new EvaluationHost(false); }
void stopRendering(const benchmark::State &) {
  delete renderingHost;
  renderingHost = nullptr;
}
void standInHostRendering(benchmark::State &state) {
  if (!renderingHost->problem.empty()) {
    state.SkipWithError(renderingHost->problem.c_str());
    return;
  }
  const std::vector<HostVolumeAccess> &segments = mix();
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    const HostVolumeAccess &access = segments[next & (kMixSize - 1)];
    const HostSession::Ray ray{access.originHeight, access.directionHeight, access.nearDistance, access.farDistance};
    benchmark::DoNotOptimize(renderingHost->session.evaluate(renderingHost->instance, ray).result);
    ++next;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(standInHostRendering)->Setup(startRendering)->Teardown(stopRendering)->ThreadRange(1, 16)->UseRealTime();

// ---- The figures that the run is for, printed after the table.

// The ratios, each evaluation against integrateFog alone measured the same way.
void summarize(const FigureReporter &figures) {
  struct Comparison {
    const char *heading;
    const char *prefix; // of the evaluations' names
    const char *baseline;
    const char *target;
  };
  static const Comparison kComparisons[] = {
      {"throughput: independent calls, which the CPU may overlap", "evaluateThroughCallback/", "integrateFogAlone",
       "target at most 1.35"},
      {"latency: each call's segment chosen from the previous call's result", "evaluateThroughCallbackLatency/",
       "integrateFogAloneLatency", "target at most 1.10"},
  };
  for (const Comparison &comparison : kComparisons) {
    const double alone = figures.nanoseconds(comparison.baseline);
    if (alone <= 0) continue;
    std::printf("%s\n", comparison.heading);
    for (const std::string &name : figures.names()) {
      if (name.compare(0, std::strlen(comparison.prefix), comparison.prefix) != 0) continue;
      const double evaluation = figures.nanoseconds(name);
      std::printf("  %s / %s = %.2f  (%.2f ns / %.2f ns; %s)\n", name.c_str(), comparison.baseline,
                  evaluation / alone, evaluation, alone, comparison.target);
    }
  }
  // Evaluations per second of all threads, against one thread's times the threads.
  const char kRendering[] = "standInHostRendering/real_time/threads:";
  const double single = figures.counter(std::string(kRendering) + "1", "items_per_second");
  if (single <= 0) return;
  std::printf("the stand-in host rendering, against linear scaling (reported only)\n");
  for (int threads = 1; threads <= 16; threads *= 2) {
    const double rate = figures.counter(kRendering + std::to_string(threads), "items_per_second");
    if (rate > 0)
      std::printf("  %2d threads: %.3g evaluations/s, %.2f of linear\n", threads, rate, rate / (threads * single));
  }
}

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv, summarize); }
