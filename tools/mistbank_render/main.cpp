// mistbank-render: renders pictures of the fog through a module file, acting as a LightWave host does.
// The fog comes from the module; the floor, the objects, the sky and the camera are the renderer's own.

#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "mistbank_version.h"
#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/frame_names.h"
#include "tools/mistbank_render/memory_budget.h"
#include "tools/mistbank_render/picture_file.h"
#include "tools/mistbank_render/progress.h"
#include "tools/mistbank_render/scene.h"
#include "tools/mistbank_render/stop_signals.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitOutOfMemory = 3;
constexpr int kExitNoThread = 4;

constexpr char kDescription[] =
    "Renders pictures of the VX_Mistbank height fog through MODULE_FILE (vx_mistbank.p), as a LightWave 3D\n"
    "host does: one instance, its four parameters keyed through the host's envelopes, one ray segment per\n"
    "pixel through the evaluate callback, from every render thread at once. A floor with a grid, a few\n"
    "objects on it and the sky stand behind the fog. Settings come from a scene file (TOML) and the\n"
    "command line; the command line wins. With --columns (and --rows) it renders a contact sheet: a grid\n"
    "of small pictures over a sweep of one or two settings.\n";

constexpr char kFooter[] =
    "\nExit codes:\n"
    "  0    every picture written\n"
    "  1    the module broke the host's contract or refused a call; nothing more is written\n"
    "  2    bad input: a missing, foreign or damaged module file, an unreadable or malformed scene file, a\n"
    "       setting out of range or unknown, an output that is not a plain file, a render beyond the\n"
    "       memory limit; the message names it\n"
    "  3    out of memory: the picture under way is not written\n"
    "  4    the system would not start another thread; try fewer with -j\n"
    "  130  interrupted (Ctrl-C), 143 terminated (SIGTERM): the picture under way is not written\n"
    "\nLimits:\n"
    "  memory  a render that would hold more than --memory-limit GB at once is refused before it starts:\n"
    "          about 36 bytes a pixel, and 24 more for each cell of a contact sheet\n"
    "  frames  from -1073741824 to 1073741824, as every whole number in a scene file\n"
    "  output  only a plain file is replaced, and in a run of frames every frame gets a file of its own\n";

// One swept setting of a contact sheet: "falloff=0.5,1,2,4".
struct Sweep {
  FogSetting setting;
  std::vector<double> values;
};

Sweep parseSweep(const std::string &option, const std::string &text) {
  const std::size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  std::optional<FogSetting> setting;
  for (FogSetting s : kFogSettings)
    if (s != FogSetting::color && name == settingName(s)) setting = s;
  if (equals == std::string::npos || !setting)
    throw SettingError(option, "expected falloff=, exponent= or ground_level= and a list of values, got \"" + text + '"');
  Sweep sweep{*setting, {}};
  for (const std::string &item : CLI::detail::split(text.substr(equals + 1), ',')) {
    double value = 0;
    if (!CLI::detail::lexical_cast(item, value) || !std::isfinite(value))
      throw SettingError(option, "\"" + item + "\" is not a number");
    sweep.values.push_back(value);
  }
  if (sweep.values.empty()) throw SettingError(option, "needs at least one value");
  return sweep;
}

Vector3 vector3(const std::string &option, const std::vector<double> &values) {
  if (values.size() != 3) throw SettingError(option, "needs three numbers separated by commas, e.g. 0,1.5,-8");
  return {values[0], values[1], values[2]};
}

struct Options {
  std::string module;
  std::string output = "mistbank.png";
  std::string sceneFile;
  int threads = 0;
  int gap = 2;
  double memoryLimitGb = kDefaultMemoryLimitGb;
  bool quiet = false;
  std::string columns, rows;
};

int outOfMemory(const std::string &output) {
  std::fprintf(stderr, "\nmistbank-render: out of memory: %s not written; render smaller pictures or fewer cells\n",
               output.c_str());
  return kExitOutOfMemory;
}

int stopped(const std::string &path) {
  std::fprintf(stderr, "\nmistbank-render: %s: %s not written\n", stopReason(), path.c_str());
  return stopExitCode();
}

void write(const Picture &picture, const std::string &path, bool &stoppedWriting) {
  std::string why;
  const PictureWrite result = writePng(picture, path, stopRequested(), why);
  if (result == PictureWrite::refused) throw SettingError("--output", why);
  stoppedWriting = result == PictureWrite::stopped;
}

// Renders, or throws SettingError / RenderError. Returns the exit code otherwise.
int render(const Options &options, const Scene &scene, const std::vector<Sweep> &sweeps) {
  const int threads = options.threads > 0 ? options.threads
                                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  FogRender renderer(options.module);
  renderer.setFog(scene);

  const bool sheet = !sweeps.empty();
  const int columns = sheet ? static_cast<int>(sweeps[0].values.size()) : 1;
  const int sheetRows = sweeps.size() > 1 ? static_cast<int>(sweeps[1].values.size()) : 1;
  const long long pictures =
      sheet ? columns * sheetRows : static_cast<long long>(scene.lastFrame) - scene.firstFrame + 1;
  Progress progress(Progress::styleForStandardError(options.quiet), sheet ? "cell" : "frame", pictures,
                    scene.height, scene.width);

  Picture picture;
  if (sheet) {
    std::vector<Picture> cells;
    for (int row = 0; row < sheetRows; ++row) {
      for (int column = 0; column < columns; ++column) {
        std::string what = "cell";
        for (std::size_t s = 0; s < sweeps.size(); ++s) {
          const double value = sweeps[s].values[s == 0 ? column : row];
          renderer.setFog(sweeps[s].setting, {{0.0, {value, 0.0, 0.0}}});
          what += std::string(" ") + settingName(sweeps[s].setting) + "=" + CLI::detail::to_string(value);
        }
        if (!renderer.renderFrame(scene, scene.firstFrame, threads, cells.emplace_back(), stopRequested(),
                                  progress.rowsDone()))
          return stopped(options.output);
        progress.pictureDone(what);
      }
    }
    bool stoppedWriting = false;
    write(contactSheet(cells, columns, options.gap), options.output, stoppedWriting);
    if (stoppedWriting) return stopped(options.output);
    renderer.finish();
    progress.finish("wrote the contact sheet " + options.output);
    return kExitOk;
  }

  for (int frame = scene.firstFrame; frame <= scene.lastFrame; ++frame) {
    const std::string path = frameFileName(options.output, frame);
    bool stoppedWriting = false;
    if (!renderer.renderFrame(scene, frame, threads, picture, stopRequested(), progress.rowsDone()))
      return stopped(path);
    write(picture, path, stoppedWriting);
    if (stoppedWriting) return stopped(path);
    progress.pictureDone("wrote " + path);
  }
  renderer.finish();
  progress.finish("done: " + std::to_string(pictures) + (pictures == 1 ? " frame" : " frames"));
  return kExitOk;
}

} // namespace

int main(int argc, char **argv) {
  CLI::App app{kDescription, "mistbank-render"};
  app.footer(kFooter);
  app.set_version_flag("--version", "mistbank-render " VX_MISTBANK_VERSION " (VX_Mistbank " VX_MISTBANK_VERSION ")");
  app.get_formatter()->column_width(30);
  // Options start with '-' on every system: a path such as /scenes/a.toml is no option on Windows either.
  app.allow_windows_style_options(false);

  Options options;
  std::optional<int> width, height, gap;
  std::optional<double> falloff, exponent, groundLevel, fov, floor, fps;
  std::vector<double> color, camera, lookAt;
  std::vector<int> frames;
  app.add_option("MODULE_FILE", options.module, "the module file: vx_mistbank.p")->required();
  app.add_option("-o,--output", options.output,
                 "the PNG to write; in a run of frames each run of '#' becomes the frame number")
      ->capture_default_str();
  app.add_option("-s,--scene", options.sceneFile, "a scene file (TOML): keyed settings, a camera path, objects");
  app.add_option("--width", width, "picture width in pixels (480)");
  app.add_option("--height", height, "picture height in pixels (270)");
  app.add_option("--falloff", falloff, "Falloff, 1/scene unit: the density is 1 at 1/falloff above the ground (2)");
  app.add_option("--exponent", exponent, "Exponent: how fast the density falls with height (2)");
  app.add_option("--color", color, "Fog Color, three numbers R,G,B from 0 to 1 (1,1,1)")->delimiter(',');
  app.add_option("--ground-level", groundLevel, "Ground Level, scene units: where the density has no bound (0)");
  app.add_option("--camera", camera, "camera position X,Y,Z (Y is height)")->delimiter(',');
  app.add_option("--look-at", lookAt, "the point the camera looks at, X,Y,Z")->delimiter(',');
  app.add_option("--fov", fov, "vertical field of view in degrees (45)");
  app.add_option("--floor", floor, "height of the floor drawn with its grid (0)");
  app.add_option("--frames", frames, "a frame, or FIRST,LAST (0)")->delimiter(',');
  app.add_option("--fps", fps, "frames per second: a frame's time is frame/fps (24)");
  app.add_option("-j,--threads", options.threads, "render threads; 0: one per core")->capture_default_str();
  app.add_option("--columns", options.columns, "contact sheet: one column per value, e.g. falloff=0.5,1,2,4");
  app.add_option("--rows", options.rows, "contact sheet: one row per value of a second setting")->needs("--columns");
  app.add_option("--gap", gap, "contact sheet: pixels between cells (2)");
  app.add_option("--memory-limit", options.memoryLimitGb,
                 "GB a render may hold at once; beyond it the render is refused before it starts")
      ->capture_default_str();
  app.add_flag("-q,--quiet", options.quiet, "no progress on standard error");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    if (error.get_exit_code() == 0) return app.exit(error); // --help, --version
    std::fprintf(stderr, "mistbank-render: %s\nRun with --help for more information.\n", error.what());
    return RenderError::kBadInput;
  }

  try {
    Scene scene;
    if (!options.sceneFile.empty()) loadSceneFile(options.sceneFile, scene);
    if (width) scene.width = *width;
    if (height) scene.height = *height;
    if (falloff) scene.keys(FogSetting::falloff) = {{0.0, {*falloff, 0, 0}}};
    if (exponent) scene.keys(FogSetting::exponent) = {{0.0, {*exponent, 0, 0}}};
    if (!color.empty()) scene.keys(FogSetting::color) = {{0.0, vector3("--color", color)}};
    if (groundLevel) scene.keys(FogSetting::groundLevel) = {{0.0, {*groundLevel, 0, 0}}};
    if (!camera.empty() || !lookAt.empty()) {
      CameraKey key = scene.cameraAt(0.0);
      if (!camera.empty()) key.position = vector3("--camera", camera);
      if (!lookAt.empty()) key.lookAt = vector3("--look-at", lookAt);
      scene.camera = {{0.0, key.position, key.lookAt}};
    }
    if (fov) scene.fieldOfView = *fov;
    if (floor) scene.floorHeight = *floor;
    if (fps) scene.framesPerSecond = *fps;
    if (!frames.empty()) {
      if (frames.size() > 2) throw SettingError("--frames", "a frame, or FIRST,LAST");
      scene.firstFrame = frames.front();
      scene.lastFrame = frames.back();
    }
    if (gap) options.gap = *gap;
    scene.check();
    if (options.threads < 0) throw SettingError("--threads", "must be 0 (one per core) or more");
    if (options.gap < 0 || options.gap > 64) throw SettingError("--gap", "must lie between 0 and 64 pixels");

    std::vector<Sweep> sweeps;
    if (!options.columns.empty()) sweeps.push_back(parseSweep("--columns", options.columns));
    if (!options.rows.empty()) sweeps.push_back(parseSweep("--rows", options.rows));
    if (sweeps.empty()) {
      if (const std::string problem = frameNamesProblem(options.output, scene.firstFrame, scene.lastFrame);
          !problem.empty())
        throw SettingError("--output", problem);
    }
    const std::string first = sweeps.empty() ? frameFileName(options.output, scene.firstFrame) : options.output;
    const std::filesystem::path folder = std::filesystem::path(first).parent_path();
    std::error_code ignored;
    if (std::filesystem::is_directory(first, ignored))
      throw SettingError("--output", options.output + " is a folder; name the PNG file to write");
    if (!folder.empty() && !std::filesystem::is_directory(folder, ignored))
      throw SettingError("--output", "the folder " + folder.string() + " does not exist");
    if (const std::string problem = pictureTargetProblem(first); !problem.empty())
      throw SettingError("--output", problem);
    if (!(options.memoryLimitGb > 0)) throw SettingError("--memory-limit", "must be a positive number of GB");
    const int columns = sweeps.empty() ? 1 : static_cast<int>(sweeps[0].values.size());
    const int rows = sweeps.size() > 1 ? static_cast<int>(sweeps[1].values.size()) : 1;
    if (const std::string problem = memoryBudgetProblem(
            renderMemoryEstimate(scene.width, scene.height, columns, rows, sweeps.empty() ? 0 : options.gap),
            options.memoryLimitGb);
        !problem.empty())
      throw SettingError("--memory-limit", problem);

    catchStopSignals();
    return render(options, scene, sweeps);
  } catch (const SettingError &error) {
    std::fprintf(stderr, "mistbank-render: %s\n", error.what());
    return RenderError::kBadInput;
  } catch (const RenderError &error) {
    std::fprintf(stderr, "mistbank-render: %s\n", error.what());
    return error.exitCode();
  } catch (const std::bad_alloc &) {
    return outOfMemory(options.output);
  } catch (const std::length_error &) {
    // Only a picture's size is long enough for this: more memory than the process can address.
    return outOfMemory(options.output);
  } catch (const std::system_error &error) {
    if (error.code() != std::errc::resource_unavailable_try_again) {
      std::fprintf(stderr, "mistbank-render: %s\n", error.what());
      return RenderError::kModuleFailure;
    }
    std::fprintf(stderr, "\nmistbank-render: the system would not start another thread (%s); try fewer with -j\n",
                 error.what());
    return kExitNoThread;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "mistbank-render: %s\n", error.what());
    return RenderError::kModuleFailure;
  }
}
