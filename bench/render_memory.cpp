// mistbank-render's memory estimate against the peak a render holds: each layout is rendered and written
// in a child process of its own, whose peak resident size the kernel reports when it ends (ru_maxrss),
// beside the estimate the renderer refuses renders by. An estimate below a peak is a fault: the exit code
// is then 1. Layouts beyond the default memory limit of the build (1.5 GB on 32-bit targets) are left out.
//
//   render_memory [--only NAME] [--threads N]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tools/mistbank_render/render_job.h"
#include "tools/mistbank_render/sheet_plan.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

struct Layout {
  const char *name;
  int width, height;
  const char *columns; // empty: no sheet
  const char *rows;
  int wrap;
  int strip;
  PngEncoding encoding;
};

const Layout kLayouts[] = {
    {"picture-1920x1080", 1920, 1080, "", "", 0, 0, PngEncoding::srgb8},
    {"picture-5000x5000", 5000, 5000, "", "", 0, 0, PngEncoding::srgb8},
    {"linear-picture-3000x3000", 3000, 3000, "", "", 0, 0, PngEncoding::linear16},
    {"sheet-20-cells-1000x1000", 1000, 1000, "falloff=1,2,3,4,5", "exponent=1.3,2,3,4", 0, 0, PngEncoding::srgb8},
    {"sheet-20-cells-2000x2000", 2000, 2000, "falloff=1,2,3,4,5", "exponent=1.3,2,3,4", 0, 0, PngEncoding::srgb8},
    {"sheet-6-cells-960x540", 960, 540, "falloff=0.5,1,2,4,8,20", "", 3, 0, PngEncoding::srgb8},
    {"linear-sheet-6-cells-960x540", 960, 540, "falloff=0.5,1,2,4,8,20", "", 3, 0, PngEncoding::linear16},
    {"strip-8-cells-2000x2000", 2000, 2000, "", "", 0, 8, PngEncoding::srgb8},
};

RenderJob jobOf(const Layout &layout, const std::string &output, int threads) {
  RenderJob job;
  job.module = VX_MODULE_FILE;
  job.output = output;
  job.threads = threads;
  job.quiet = true;
  job.encoding = layout.encoding;
  job.scene.width = layout.width;
  job.scene.height = layout.height;
  job.scene.samples = 1; // the memory is the same for any number of samples
  job.memoryLimitGb = 1e6;
  std::vector<Sweep> sweeps;
  if (*layout.columns) sweeps.push_back(parseSweep("--columns", layout.columns));
  if (*layout.rows) sweeps.push_back(parseSweep("--rows", layout.rows));
  job.plan = planSheet(sweeps, {}, layout.wrap, "");
  job.strip = layout.strip;
  if (layout.strip) job.scene.lastFrame = layout.strip - 1;
  return job;
}

// The child's peak resident bytes, or 0 when it failed.
long long peakOfChild(const RenderJob &job) {
  const pid_t child = fork();
  if (child == 0) {
    try {
      checkJob(job);
      _exit(renderJob(job));
    } catch (const std::exception &error) {
      std::fprintf(stderr, "render_memory: %s\n", error.what());
      _exit(2);
    }
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return 0;
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

} // namespace

int main(int argc, char **argv) {
  std::string only;
  int threads = 4;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    if (std::strcmp(argv[i], "--threads") == 0) threads = std::atoi(argv[i + 1]);
  }
  const std::string output = "/tmp/vx_render_memory_" + std::to_string(getpid()) + ".png";
  int low = 0;
  std::printf("%-30s %12s %12s %8s\n", "layout", "estimate GB", "peak GB", "margin");
  for (const Layout &layout : kLayouts) {
    if (!only.empty() && only != layout.name) continue;
    const RenderJob job = jobOf(layout, output, threads);
    const double estimate = static_cast<double>(jobMemoryEstimate(job)) / 1e9;
    if (estimate > kDefaultMemoryLimitGb) { // a 32-bit process's address space holds no more
      std::printf("%-30s %12.3f %12s\n", layout.name, estimate, "over the default limit: not rendered");
      continue;
    }
    const double peak = static_cast<double>(peakOfChild(job)) / 1e9;
    std::remove(output.c_str());
    if (peak == 0) {
      std::printf("%-30s %12.3f %12s\n", layout.name, estimate, "failed");
      ++low;
      continue;
    }
    std::printf("%-30s %12.3f %12.3f %+7.1f%%\n", layout.name, estimate, peak, 100 * (estimate / peak - 1));
    if (estimate < peak) ++low;
  }
  if (low) std::printf("%d layout(s) hold more than the estimate\n", low);
  return low ? 1 : 0;
}
