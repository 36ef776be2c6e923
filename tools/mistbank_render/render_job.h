#pragma once
// One run of mistbank-render, once its command line is read: what to render (a frame or a run of frames,
// a contact sheet of each, or a strip of frames), where to write it, and with how many threads; the
// checks made before anything starts, and the render itself.

#include <cstdint>
#include <string>

#include "tools/mistbank_render/memory_budget.h"
#include "tools/mistbank_render/png_encoding.h"
#include "tools/mistbank_render/scene.h"
#include "tools/mistbank_render/sheet_plan.h"

// The most pixels between the cells of a sheet or strip.
constexpr int kMaxGap = 64;

// The output that is standard output.
constexpr char kStandardOutput[] = "-";

struct RenderJob {
  std::string module;
  std::string output = "mistbank.png"; // kStandardOutput, or a file; in a run of frames '#' numbers them
  Scene scene;
  SheetPlan plan; // no cells: no contact sheet
  int strip = 0;  // the cells of a strip of frames; 0: no strip
  int gap = 2;    // pixels between the cells of a sheet or strip
  int threads = 0; // 0: one per core
  double memoryLimitGb = kDefaultMemoryLimitGb;
  bool quiet = false;
  PngEncoding encoding = PngEncoding::srgb8;
};

// The render threads the job starts.
int renderThreads(const RenderJob &job);

// The bytes the job holds at its peak: pictureMemoryEstimate, or sheetMemoryEstimate of its grid of cells.
std::uint64_t jobMemoryEstimate(const RenderJob &job);

// Checks what can be checked before the module is opened: the scene, the sheet or strip, the output and
// the memory the job would hold. SettingError names the first problem.
void checkJob(const RenderJob &job);

// Renders and writes every picture of a checked job. Returns 0, or the exit code of the stop signal that
// ended it with the picture under way not written. Throws SettingError when a picture cannot be written,
// RenderError when the module fails, std::bad_alloc and std::system_error when memory or threads run out.
int renderJob(const RenderJob &job);

// How messages name an output: "standard output" for kStandardOutput.
std::string shownName(const std::string &path);

// What to try when the system would not start another thread, after "...another thread": "; try fewer
// with -j", or what helps when -j 1 already starts none.
std::string noThreadAdvice(const RenderJob &job);
