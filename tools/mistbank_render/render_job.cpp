/*
 * Checks a job, then renders its frames one after another and writes the results as PNG. checkJob
 * has to come first, since renderJob uses the frame range, the grid and the output name without
 * testing them again. renderJob then takes one of three ways: a strip gathers several frames into
 * one picture, a contact sheet renders a frame once per cell with different fog settings, and
 * otherwise a frame is a file of its own. One renderer serves them all and keeps its fog keys
 * between calls, so a sheet puts the fog back before each cell. A stop request, seen while
 * rendering or writing, ends the job with the stop signal's exit code.
 */
#include "tools/mistbank_render/render_job.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/frame_names.h"
#include "tools/mistbank_render/labelled_sheet.h"
#include "tools/mistbank_render/picture_file.h"
#include "tools/mistbank_render/picture_titles.h"
#include "tools/mistbank_render/progress.h"
#include "tools/mistbank_render/stop_signals.h"
#include "tools/mistbank_render/strip_frames.h"

namespace {

bool isStrip(const RenderJob &job) { return job.strip != 0; }
bool isSheet(const RenderJob &job) { return !job.plan.cells.empty(); }
// A run of frames, each its own file: a strip is one picture of many frames.
bool severalFiles(const RenderJob &job) { return !isStrip(job) && job.scene.lastFrame > job.scene.firstFrame; }

// A strip counts as one picture here, so it may go to standard output although it spans many
// frames.
void checkOutput(const RenderJob &job) {
  const Scene &scene = job.scene;
  const bool several = severalFiles(job);
  if (several && job.output == kStandardOutput)
    throw SettingError("--output", "standard output takes one picture; name a file with '#' for a run of frames");
  // A contact sheet over a run of frames is one sheet per frame, each in its own file.
  if (several)
    if (const std::string problem = frameNamesProblem(job.output, scene.firstFrame, scene.lastFrame); !problem.empty())
      throw SettingError("--output", problem);
  if (job.output == kStandardOutput) return;
  // The first frame's name stands for the whole run in the path check, so a bad directory shows
  // before any rendering.
  const std::string first = frameOutputName(job.output, scene.firstFrame, scene.lastFrame, scene.firstFrame);
  if (const std::string problem = picturePathProblem(first); !problem.empty()) throw SettingError("--output", problem);
}

// Writes to the file, or to standard output. false when a stop signal came first: nothing was written.
// A file that cannot be written is bad output (SettingError), one that fails while it is written out is
// PictureNotWritten; running out of memory throws.
bool writePicture(Picture picture, const std::string &path, PngEncoding encoding) {
  std::string why;
  const PictureWrite result = path == kStandardOutput
                                  ? writePngToStandardOutput(picture, stopRequested(), why, encoding)
                                  : writePng(std::move(picture), path, stopRequested(), why, encoding);
  // Two results become exceptions; of the rest, anything but written means a stop, which the
  // caller learns from false.
  if (result == PictureWrite::refused) throw SettingError("--output", why);
  if (result == PictureWrite::failed) throw PictureNotWritten(why + "; the picture is not written");
  return result == PictureWrite::written;
}

// Asks the renderer rather than the scene, so a setting without keys in the scene still yields the
// value in force. The array is indexed by the setting's enum value.
FogValues valuesAt(FogRender &renderer, double time) {
  FogValues values;
  for (FogSetting setting : kFogSettings) values[static_cast<int>(setting)] = renderer.settingAt(setting, time);
  return values;
}

std::string sharedLine(FogRender &renderer, const Scene &scene, double time, const std::vector<FogSetting> &varied) {
  return sharedSettings(valuesAt(renderer, time), varied, scene.floorHeight, scene.cameraAt(time).position[1]);
}

} // namespace

int renderThreads(const RenderJob &job) {
  // hardware_concurrency may return 0 when the count is unknown; the maximum keeps at least one
  // thread.
  return job.threads > 0 ? job.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::uint64_t jobMemoryEstimate(const RenderJob &job) {
  const int cells = isStrip(job) ? job.strip : static_cast<int>(job.plan.cells.size());
  if (cells == 0) return pictureMemoryEstimate(job.scene.width, job.scene.height, job.encoding);
  const int columns = isStrip(job) ? job.strip : job.plan.columns;
  // Rows are rounded up: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows. A strip has as many
  // columns as cells and so one row. A sheet's plan must have a column count above 0, since it
  // divides here.
  return sheetMemoryEstimate(job.scene.width, job.scene.height, columns, (cells + columns - 1) / columns, job.gap,
                             job.encoding);
}

void checkJob(const RenderJob &job) {
  const Scene &scene = job.scene;
  // The scene goes first because the strip, output and memory checks below work with its frame
  // range and its picture size.
  scene.check();
  if (job.threads < 0) throw SettingError("--threads", "must be 0 (one per core) or more");
  if (job.gap < 0 || job.gap > kMaxGap)
    throw SettingError("--gap", "must lie between 0 and " + std::to_string(kMaxGap) + " pixels");
  if (isStrip(job) && isSheet(job)) throw SettingError("--strip", "a strip shows frames, not a contact sheet's sweep");
  if (isStrip(job))
    if (const std::string problem = stripProblem(job.strip, scene.firstFrame, scene.lastFrame); !problem.empty())
      throw SettingError("--strip", problem);
  checkOutput(job);
  // Written as a negation so that NaN is refused along with 0 and negative limits, before the
  // limit is compared with the estimate.
  if (!(job.memoryLimitGb > 0)) throw SettingError("--memory-limit", "must be a positive number of GB");
  if (const std::string problem = memoryBudgetProblem(jobMemoryEstimate(job), job.memoryLimitGb); !problem.empty())
    throw SettingError("--memory-limit", problem);
}

std::string shownName(const std::string &path) { return path == kStandardOutput ? "standard output" : path; }

std::string noThreadAdvice(const RenderJob &job) {
  if (renderThreads(job) > 1) return "; try fewer with -j";
  // -j 1 renders on the program's own thread: what is left is the progress reporter and the PNG encoder.
  return job.quiet ? "; even one render thread needs another to write the picture"
                   : "; -q starts one thread fewer (no progress shown)";
}

int renderJob(const RenderJob &job) {
  const Scene &scene = job.scene;
  const SheetPlan &plan = job.plan;
  const int threads = renderThreads(job);
  FogRender renderer(job.module);
  renderer.setFog(scene);

  const bool sheet = isSheet(job), strip = isStrip(job);
  const long long frames = strip ? 1 : frameCount(scene.firstFrame, scene.lastFrame);
  const int cellsEach = sheet ? static_cast<int>(plan.cells.size()) : strip ? job.strip : 1;
  // What each setting is when a cell does not set it: the scene's keys, or the module's own value.
  FogSettingKeys base[4];
  for (FogSetting setting : kFogSettings) {
    base[static_cast<int>(setting)] = scene.keys(setting);
    // Read before any cell has changed the fog; later, this would pick up the value of whichever
    // cell was rendered last.
    if (scene.keys(setting).empty()) base[static_cast<int>(setting)] = {{0.0, renderer.settingAt(setting, 0.0)}};
  }
  // Without this, a setting changed for one cell would still hold in the next cell that does not
  // name it.
  const auto setBaseFog = [&] {
    for (FogSetting setting : kFogSettings) renderer.setFog(setting, base[static_cast<int>(setting)]);
  };
  // Progress is counted in cells where there are any: 3 frames of a 4-cell sheet make 12. A row's
  // width is multiplied by the samples, so the rate counts a segment for each sample of a pixel.
  Progress progress(Progress::styleForStandardError(job.quiet), sheet || strip ? "cell" : "frame",
                    frames * cellsEach, scene.height, scene.width * scene.samples);
  // The message starts with a newline because the bar leaves the cursor on its own line.
  const auto stopped = [&](const std::string &path) {
    std::fprintf(stderr, "\nmistbank-render: %s: %s not written\n", stopReason(), shownName(path).c_str());
    return stopExitCode();
  };

  if (strip) {
    std::vector<FogSetting> keyed;
    // A setting with more than one key can change along the strip, so its value goes into each
    // cell's label. The others belong in the shared line, which is read at the first frame.
    for (FogSetting setting : kFogSettings)
      if (scene.keys(setting).size() > 1) keyed.push_back(setting);
    std::vector<Picture> cells;
    for (int frame : stripFrames(scene.firstFrame, scene.lastFrame, job.strip)) {
      // The picture is rendered straight into the list's new last element, which labelCell then
      // works on through back().
      if (!renderer.renderFrame(scene, frame, threads, cells.emplace_back(), stopRequested(), progress.rowsDone()))
        return stopped(job.output);
      std::vector<SettingValue> values;
      for (FogSetting setting : keyed) values.push_back({setting, renderer.settingAt(setting, scene.timeOf(frame))});
      const std::string label = stripCellLabel(frame, values);
      labelCell(cells.back(), label);
      progress.pictureDone(label);
    }
    const SheetTitles titles{stripTitle(scene.firstFrame, scene.lastFrame),
                             sharedLine(renderer, scene, scene.timeOf(scene.firstFrame), keyed), ""};
    Picture picture = labelledSheet(cells, job.strip, job.gap, titles);
    std::vector<Picture>().swap(cells); // not held while the strip is encoded
    if (!writePicture(std::move(picture), job.output, job.encoding)) return stopped(job.output);
    renderer.finish();
    progress.finish("wrote the strip " + shownName(job.output));
    return 0;
  }

  for (int frame = scene.firstFrame; frame <= scene.lastFrame; ++frame) {
    const std::string path = frameOutputName(job.output, scene.firstFrame, scene.lastFrame, frame);
    if (!sheet) {
      Picture picture;
      if (!renderer.renderFrame(scene, frame, threads, picture, stopRequested(), progress.rowsDone()))
        return stopped(path);
      if (!writePicture(std::move(picture), path, job.encoding)) return stopped(path);
      // Counted after the write, so a frame stopped while it is written is not reported as done.
      progress.pictureDone("wrote " + shownName(path));
      continue;
    }
    std::vector<Picture> cells;
    for (const std::vector<SettingValue> &settings : plan.cells) {
      setBaseFog();
      // A cell's value replaces the setting's keys by a single key at time 0, on top of the base
      // fog just restored.
      for (const auto &[setting, value] : settings) renderer.setFog(setting, {{0.0, value}});
      if (!renderer.renderFrame(scene, frame, threads, cells.emplace_back(), stopRequested(), progress.rowsDone()))
        return stopped(path);
      const std::string label = cellLabel(settings);
      labelCell(cells.back(), label);
      progress.pictureDone(label);
    }
    // The shared line is read from the renderer, so the last cell's values must be gone before it
    // is built.
    setBaseFog();
    std::string shared = sharedLine(renderer, scene, scene.timeOf(frame), plan.varied);
    if (frames > 1) shared = frameSharedLine(frame, shared);
    Picture picture = labelledSheet(cells, plan.columns, job.gap, {plan.columnTitle, shared, plan.rowTitle});
    std::vector<Picture>().swap(cells); // not held while the sheet is encoded
    if (!writePicture(std::move(picture), path, job.encoding)) return stopped(path);
    // The cells were counted one by one above; pictureDone here would count the sheet as one
    // picture too many.
    progress.fileWritten("wrote the contact sheet " + shownName(path));
  }
  renderer.finish();
  const std::string done = std::string(sheet ? " contact sheet" : " frame") + (frames == 1 ? "" : "s");
  progress.finish("done: " + std::to_string(frames) + done);
  return 0;
}
