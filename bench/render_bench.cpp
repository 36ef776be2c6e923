// mistbank-render's full-frame render through the module file, anti-aliased with the renderer's default
// samples per pixel and lit by its sun, from 1 thread to every core: segments per second in all and per
// thread (every segment handed to evaluate, the camera's and the sun's), and the scaling against linear
// (target: at least 0.85 of linear at every thread count). One instance serves every thread, as in a
// host's render; each frame's rows go to the threads one at a time. The renderer's own geometry,
// sampling and shading are in the figure, as they are in any render.
// On a shared machine, compare the thread counts in one interleaved run:
//   render_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "bench/figures.h"
#include "tools/mistbank_render/fog_render.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

constexpr double kScalingTarget = 0.85;
// The segments of one frame, as the last run counted them: the same for every run of the one scene.
double segmentsPerFrame = 0;

// The renderer's default scene at 960 × 540 pixels with its default samples per pixel: floor, objects,
// sky and sun behind the plug-in's default fog, enough segments that starting the threads of a frame is
// a small part of it.
Scene frameScene() {
  Scene scene;
  scene.width = 960;
  scene.height = 540;
  return scene;
}

void FullFrame(benchmark::State &state) {
  static const Scene scene = frameScene();
  static FogRender *renderer = [] {
    auto *r = new FogRender(VX_MODULE_FILE); // lives to the end of the program, as the host's module does
    r->setFog(scene);
    return r;
  }();
  const int threads = static_cast<int>(state.range(0));
  Picture picture;
  const std::atomic<bool> stop{false};
  std::atomic<long long> rows{0};
  const long long before = renderer->segments();
  for (auto _ : state) {
    renderer->renderFrame(scene, 0, threads, picture, stop, rows);
    benchmark::DoNotOptimize(picture.rgb.data());
  }
  const double segments = static_cast<double>(renderer->segments() - before);
  segmentsPerFrame = segments / static_cast<double>(state.iterations());
  state.counters["segments_per_s"] = benchmark::Counter(segments, benchmark::Counter::kIsRate);
  state.counters["per_thread"] = benchmark::Counter(segments / threads, benchmark::Counter::kIsRate);
}

int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// 1, 2, 4, … and every core.
std::vector<int> threadCounts() {
  std::vector<int> counts;
  for (int threads = 1; threads < cores(); threads *= 2) counts.push_back(threads);
  counts.push_back(cores());
  return counts;
}

void threadCounts(benchmark::internal::Benchmark *benchmark) {
  for (int threads : threadCounts()) benchmark->Arg(threads);
}
BENCHMARK(FullFrame)->Apply(threadCounts)->UseRealTime()->Unit(benchmark::kMillisecond);

void summarize(const FigureReporter &figures) {
  const auto rate = [&](int threads) {
    const double nanoseconds = figures.nanoseconds("FullFrame/" + std::to_string(threads) + "/real_time");
    return nanoseconds > 0 ? segmentsPerFrame / (nanoseconds * 1e-9) : 0.0;
  };
  const double single = rate(1);
  if (single == 0) return;
  const Scene scene = frameScene();
  std::printf("Full frame, %d x %d pixels at %d samples, %.0f segments (camera and sun), through the module "
              "file (%d cores; target: at least %.2f of linear)\n",
              scene.width, scene.height, scene.samples, segmentsPerFrame, cores(), kScalingTarget);
  std::printf("  %7s %14s %14s %9s\n", "threads", "segments/s", "per thread", "scaling");
  for (int threads : threadCounts()) {
    const double all = rate(threads);
    if (all == 0) continue;
    const double scaling = all / (threads * single);
    std::printf("  %7d %14.0f %14.0f %9.2f%s\n", threads, all, all / threads, scaling,
                scaling < kScalingTarget ? "  below target" : "");
  }
}

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv, summarize); }
