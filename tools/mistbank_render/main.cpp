// mistbank-render: renders pictures of the fog through a module file, acting as a LightWave host does.
// The fog comes from the module; the floor, the objects, the sky and the camera are the renderer's own.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "mistbank_version.h"
#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/frame_names.h"
#include "tools/mistbank_render/labelled_sheet.h"
#include "tools/mistbank_render/memory_budget.h"
#include "tools/mistbank_render/picture_file.h"
#include "tools/mistbank_render/png_encoding.h"
#include "tools/mistbank_render/progress.h"
#include "tools/mistbank_render/scene.h"
#include "tools/mistbank_render/setting_text.h"
#include "tools/mistbank_render/stop_signals.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitOutOfMemory = 3;
constexpr int kExitNoThread = 4;

constexpr char kDescription[] =
    "Renders preview pictures of the VX_Mistbank height fog without LightWave: the plug-in file itself\n"
    "(MODULE_FILE, vx_mistbank.p) makes the fog, as it does in a LightWave render, and the renderer draws a\n"
    "simple scene behind it: a tiled floor with a grid line every unit (a bold one every fifth), hills when\n"
    "a scene file has them, a row of spheres and boxes going into the distance, a blue sky, and a sun that\n"
    "casts hard shadows. The fog dims the sun's light as well as the view.\n"
    "\n"
    "With no scene the floor is 1 unit above the fog's ground (Ground Level 0), and the camera stands 2\n"
    "units above the floor, 8 units in front of the nearest object, looking slightly down along the\n"
    "row; so the plug-in's own defaults show floor, objects and fog. Settings come from a scene file (TOML)\n"
    "and from the command line; the command line wins.\n"
    "\n"
    "Contact sheets compare values: --columns falloff=0.5,1,2 renders one labelled picture per value, and\n"
    "--rows adds a second setting. --strip 5 shows a keyed setting over the frames as one labelled strip.\n"
    "\n"
    "Colours are linear, as the host's are; the PNG is encoded to sRGB and says so (its sRGB chunk), or\n"
    "with --linear holds the linear values in 16 bits for compositing.\n";

constexpr char kFooter[] =
    "\nThe fog's settings (the plug-in's defaults in brackets):\n"
    "  Falloff 1/falloff is the height above the Ground Level where the density is 1; in scenes a few\n"
    "          units high useful from about 0.5 to 8 (higher values thin the fog to nothing). At 0 the\n"
    "          whole picture is the Fog Color; below 0 the plug-in adds no fog at all.\n"
    "  Exponent how fast the density falls with height; useful from about 1.3 to 5. At 1 and below a ray\n"
    "          into the sky meets endless fog, so the sky shows the Fog Color; from about 1.3 the sky\n"
    "          shows through.\n"
    "  Ground Level the height where the density has no bound: keep floors and cameras above it. Below it\n"
    "          everything is the Fog Color.\n"
    "  Fog Color linear R,G,B, each 0 to 1.\n"
    "\n"
    "Exit codes (those of mistbank-inspect too):\n"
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
    "          about 36 bytes a pixel, and 24 more for each cell of a contact sheet or strip\n"
    "  frames  from -1073741824 to 1073741824, as every whole number in a scene file\n"
    "  output  only a plain file is replaced, and in a run of frames every frame gets a file of its own\n";

// One swept setting of a contact sheet: "falloff=0.5,1,2,4", or "color=1/1/1,0.9/0.8/0.7".
struct Sweep {
  FogSetting setting;
  std::vector<Vector3> values;
};

Sweep parseSweep(const std::string &option, const std::string &text) {
  const std::size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  std::optional<FogSetting> setting;
  for (FogSetting s : kFogSettings)
    if (name == settingName(s)) setting = s;
  if (equals == std::string::npos || !setting)
    throw SettingError(option, "expected falloff=, exponent=, ground_level= or color= and a list of values, got \"" +
                                   text + '"');
  const bool isColor = *setting == FogSetting::color;
  Sweep sweep{*setting, {}};
  for (const std::string &item : CLI::detail::split(text.substr(equals + 1), ',')) {
    const std::vector<std::string> parts = CLI::detail::split(item, '/');
    if (parts.size() != (isColor ? 3u : 1u))
      throw SettingError(option, isColor ? "each colour is R/G/B, e.g. color=1/1/1,0.9/0.8/0.7; got \"" + item + '"'
                                         : "\"" + item + "\" is not a number");
    Vector3 value{0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (!CLI::detail::lexical_cast(parts[i], value[i]) || !std::isfinite(value[i]))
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
  int strip = 0;
  int wrap = 0;
  double memoryLimitGb = kDefaultMemoryLimitGb;
  bool quiet = false;
  std::string columns, rows, cells, title;
  PngEncoding encoding = PngEncoding::srgb8;
};

constexpr char kStandardOutput[] = "-";

// Writes to the file, or to standard output for "-". false when a stop signal came first: nothing was
// written. A file that cannot be written is bad output (SettingError); running out of memory throws.
bool writePicture(Picture picture, const std::string &path, PngEncoding encoding) {
  std::string why;
  if (path != kStandardOutput) {
    const PictureWrite result = writePng(std::move(picture), path, stopRequested(), why, encoding);
    if (result == PictureWrite::refused) throw SettingError("--output", why);
    return result == PictureWrite::written;
  }
  const std::vector<std::uint8_t> png = encodePng(picture, encoding);
  if (png.empty()) throw std::bad_alloc();
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (std::fwrite(png.data(), 1, png.size(), stdout) != png.size() || std::fflush(stdout) != 0)
    throw SettingError("--output", "standard output: the picture could not be written");
  return true;
}

int outOfMemory(const std::string &output) {
  std::fprintf(stderr, "\nmistbank-render: out of memory: %s not written; render smaller pictures or fewer cells\n",
               output.c_str());
  return kExitOutOfMemory;
}

std::string shownName(const std::string &path) { return path == kStandardOutput ? "standard output" : path; }

// The settings every picture of a sheet or strip shares, for its second title line.
std::string sharedSettings(FogRender &renderer, const Scene &scene, double time,
                           const std::vector<FogSetting> &varied) {
  std::string text;
  for (FogSetting setting : kFogSettings) {
    if (std::find(varied.begin(), varied.end(), setting) != varied.end()) continue;
    text += (text.empty() ? "" : " \u00b7 ") + settingText(setting, renderer.settingAt(setting, time));
  }
  return text + " \u00b7 floor at " + labelNumber(scene.floorHeight) + ", camera at " +
         labelNumber(scene.cameraAt(time).position[1]);
}

// The frames of a strip: count of them spread evenly from the first frame to the last, both included.
std::vector<int> stripFrames(const Scene &scene, int count) {
  std::vector<int> frames;
  const long long span = static_cast<long long>(scene.lastFrame) - scene.firstFrame;
  for (int i = 0; i < count; ++i)
    frames.push_back(static_cast<int>(scene.firstFrame + (count == 1 ? 0 : (span * i + (count - 1) / 2) / (count - 1))));
  return frames;
}

// A contact sheet's plan: each cell's own settings, row after row, and the grid's titles.
struct SheetPlan {
  std::vector<std::vector<std::pair<FogSetting, Vector3>>> cells;
  int columns = 1;
  std::string columnTitle, rowTitle;
  std::vector<FogSetting> varied;
};

// From one or two sweeps (columns × rows), or from --cells' list of single settings; wrap sets how many
// cells a row holds when there are no rows of a second setting.
SheetPlan planSheet(const std::vector<Sweep> &sweeps, const std::vector<Sweep> &cells, int wrap,
                    const std::string &title) {
  SheetPlan plan;
  if (sweeps.empty() && cells.empty()) return plan; // no sheet
  if (!cells.empty()) {
    for (const Sweep &cell : cells) {
      plan.cells.push_back({{cell.setting, cell.values[0]}});
      if (std::find(plan.varied.begin(), plan.varied.end(), cell.setting) == plan.varied.end())
        plan.varied.push_back(cell.setting);
    }
    plan.columns = static_cast<int>(cells.size());
  } else {
    const std::size_t rows = sweeps.size() > 1 ? sweeps[1].values.size() : 1;
    for (std::size_t row = 0; row < rows; ++row)
      for (const Vector3 &value : sweeps[0].values) {
        plan.cells.push_back({{sweeps[0].setting, value}});
        if (sweeps.size() > 1) plan.cells.back().push_back({sweeps[1].setting, sweeps[1].values[row]});
      }
    plan.columns = static_cast<int>(sweeps[0].values.size());
    plan.columnTitle = std::string(settingTitle(sweeps[0].setting)) + " \u2192";
    if (sweeps.size() > 1) plan.rowTitle = std::string(settingTitle(sweeps[1].setting)) + " \u2193";
    for (const Sweep &sweep : sweeps) plan.varied.push_back(sweep.setting);
  }
  if (wrap > 0 && plan.rowTitle.empty()) plan.columns = std::min(plan.columns, wrap);
  if (!title.empty()) plan.columnTitle = title;
  return plan;
}

// Renders, or throws SettingError / RenderError. Returns the exit code otherwise.
int render(const Options &options, const Scene &scene, const SheetPlan &plan) {
  const int threads = options.threads > 0 ? options.threads
                                          : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  FogRender renderer(options.module);
  renderer.setFog(scene);

  const bool sheet = !plan.cells.empty(), strip = options.strip > 0;
  // Frames lie within ±2^30: their count needs more than an int.
  const long long frames = strip ? 1 : static_cast<long long>(scene.lastFrame) - scene.firstFrame + 1;
  const int cellsEach = sheet ? static_cast<int>(plan.cells.size()) : strip ? options.strip : 1;
  // What each setting is when a cell does not set it: the scene's keys, or the module's own value.
  FogSettingKeys base[4];
  for (FogSetting setting : kFogSettings) {
    base[static_cast<int>(setting)] = scene.keys(setting);
    if (scene.keys(setting).empty()) base[static_cast<int>(setting)] = {{0.0, renderer.settingAt(setting, 0.0)}};
  }
  const auto setBaseFog = [&] {
    for (FogSetting setting : kFogSettings) renderer.setFog(setting, base[static_cast<int>(setting)]);
  };
  Progress progress(Progress::styleForStandardError(options.quiet), sheet || strip ? "cell" : "frame",
                    frames * cellsEach, scene.height, scene.width * scene.samples);
  const auto stopped = [&](const std::string &path) {
    std::fprintf(stderr, "\nmistbank-render: %s: %s not written\n", stopReason(), shownName(path).c_str());
    return stopExitCode();
  };

  Picture picture;
  if (strip) {
    std::vector<FogSetting> keyed;
    for (FogSetting setting : kFogSettings)
      if (scene.keys(setting).size() > 1) keyed.push_back(setting);
    std::vector<Picture> cells;
    for (int frame : stripFrames(scene, options.strip)) {
      if (!renderer.renderFrame(scene, frame, threads, cells.emplace_back(), stopRequested(), progress.rowsDone()))
        return stopped(options.output);
      std::string label = "frame " + std::to_string(frame);
      for (FogSetting setting : keyed)
        label += " \u00b7 " + settingText(setting, renderer.settingAt(setting, scene.timeOf(frame)));
      labelCell(cells.back(), label);
      progress.pictureDone(label);
    }
    const SheetTitles titles{"Frames " + std::to_string(scene.firstFrame) + " to " + std::to_string(scene.lastFrame) +
                                 " \u2192",
                             sharedSettings(renderer, scene, scene.timeOf(scene.firstFrame), keyed), ""};
    if (!writePicture(labelledSheet(cells, options.strip, options.gap, titles), options.output, options.encoding))
      return stopped(options.output);
    renderer.finish();
    progress.finish("wrote the strip " + shownName(options.output));
    return kExitOk;
  }

  for (int frame = scene.firstFrame; frame <= scene.lastFrame; ++frame) {
    const std::string path = options.output == kStandardOutput ? options.output : frameFileName(options.output, frame);
    if (!sheet) {
      if (!renderer.renderFrame(scene, frame, threads, picture, stopRequested(), progress.rowsDone()))
        return stopped(path);
      if (!writePicture(std::move(picture), path, options.encoding)) return stopped(path);
      progress.pictureDone("wrote " + shownName(path));
      continue;
    }
    std::vector<Picture> cells;
    for (const auto &settings : plan.cells) {
      std::string label;
      setBaseFog();
      for (const auto &[setting, value] : settings) {
        renderer.setFog(setting, {{0.0, value}});
        label += (label.empty() ? "" : " \u00b7 ") + settingText(setting, value);
      }
      if (!renderer.renderFrame(scene, frame, threads, cells.emplace_back(), stopRequested(), progress.rowsDone()))
        return stopped(path);
      labelCell(cells.back(), label);
      progress.pictureDone(label);
    }
    setBaseFog();
    std::string shared = sharedSettings(renderer, scene, scene.timeOf(frame), plan.varied);
    if (frames > 1) shared = "frame " + std::to_string(frame) + " \u00b7 " + shared;
    if (!writePicture(labelledSheet(cells, plan.columns, options.gap, {plan.columnTitle, shared, plan.rowTitle}),
                      path, options.encoding))
      return stopped(path);
    progress.pictureDone("wrote the contact sheet " + shownName(path));
  }
  renderer.finish();
  const std::string done = std::string(sheet ? " contact sheet" : " frame") + (frames == 1 ? "" : "s");
  progress.finish("done: " + std::to_string(frames) + done);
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
  std::optional<int> width, height, gap, samples;
  std::optional<double> falloff, exponent, groundLevel, fov, floor, fps;
  std::vector<double> color, camera, lookAt, sunDirection, sunColor;
  std::vector<int> frames;
  bool noSun = false;
  app.add_option("MODULE_FILE", options.module, "the plug-in file: vx_mistbank.p")->required();
  app.add_option("-o,--output", options.output,
                 "the PNG to write, or - for standard output; in a run of frames each run of '#' becomes the "
                 "frame number")
      ->capture_default_str();
  app.add_option("-s,--scene", options.sceneFile,
                 "a scene file (TOML): keyed settings, a camera path, objects, hills, the sun");
  app.add_option("--width", width, "picture width in pixels (480)");
  app.add_option("--height", height, "picture height in pixels (270)");
  app.add_option("--samples", samples,
                 "anti-aliasing: samples per pixel, 1 to 256; 1 takes each pixel's centre alone (16)");
  app.add_option("--falloff", falloff, "Falloff, 1/scene unit: the density is 1 at 1/falloff above the ground (2)");
  app.add_option("--exponent", exponent, "Exponent: how fast the density falls with height (2)");
  app.add_option("--color", color, "Fog Color, linear R,G,B, each 0 to 1 (1,1,1)")->delimiter(',');
  app.add_option("--ground-level", groundLevel, "Ground Level, scene units: where the density has no bound (0)");
  app.add_option("--camera", camera, "camera position X,Y,Z; Y is height (0,3,-10)")->delimiter(',');
  app.add_option("--look-at", lookAt, "the point the camera looks at, X,Y,Z (0,1.8,2)")->delimiter(',');
  app.add_option("--fov", fov, "vertical field of view in degrees, above 0 and below 180 (45)");
  app.add_option("--floor", floor, "height of the floor, with its grid (1)");
  app.add_option("--sun-direction", sunDirection, "towards the sun, X,Y,Z with Y above 0 (-0.45,0.75,-0.5)")
      ->delimiter(',');
  app.add_option("--sun-color", sunColor, "the sun's light, linear R,G,B, each 0 or more (1.25,1.15,1)")
      ->delimiter(',');
  app.add_flag("--no-sun", noSun, "no sun: the sky's light alone, no shadows");
  app.add_option("--frames", frames, "a frame, or FIRST,LAST (0)")->delimiter(',');
  app.add_option("--fps", fps, "frames per second: a frame's time is frame/fps (24)");
  app.add_option("-j,--threads", options.threads,
                 "render threads; 0: one per core. The picture is the same for any number")
      ->capture_default_str();
  app.add_option("--columns", options.columns,
                 "contact sheet: one column per value, e.g. falloff=0.5,1,2,4 or color=1/1/1,1/0.8/0.6");
  app.add_option("--rows", options.rows, "contact sheet: one row per value of a second setting")->needs("--columns");
  app.add_option("--cells", options.cells,
                 "contact sheet of cells that each change one setting, separated by ';', e.g. "
                 "\"falloff=0;ground_level=1\"")
      ->excludes("--columns");
  app.add_option("--wrap", options.wrap, "contact sheet without --rows: at most this many cells a row");
  app.add_option("--title", options.title, "contact sheet: the title above it, instead of the swept setting's name");
  app.add_option("--strip", options.strip,
                 "one picture of COUNT frames spread evenly over --frames, each labelled with its frame and the "
                 "keyed settings' values");
  app.add_option("--gap", gap, "contact sheet and strip: pixels between cells, 0 to 64 (2)");
  bool linear = false;
  app.add_flag("--linear", linear,
               "a 16-bit PNG of the linear values (gAMA 1), for compositing, instead of 8-bit sRGB for viewing");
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
    if (samples) scene.samples = *samples;
    if (!sunDirection.empty()) scene.sun.direction = vector3("--sun-direction", sunDirection);
    if (!sunColor.empty()) scene.sun.color = vector3("--sun-color", sunColor);
    if (noSun) scene.sun.on = false;
    if (linear) options.encoding = PngEncoding::linear16;
    scene.check();
    if (options.threads < 0) throw SettingError("--threads", "must be 0 (one per core) or more");
    if (options.gap < 0 || options.gap > 64) throw SettingError("--gap", "must lie between 0 and 64 pixels");

    std::vector<Sweep> sweeps;
    if (!options.columns.empty()) sweeps.push_back(parseSweep("--columns", options.columns));
    if (!options.rows.empty()) sweeps.push_back(parseSweep("--rows", options.rows));
    std::vector<Sweep> cells;
    if (!options.cells.empty())
      for (const std::string &cell : CLI::detail::split(options.cells, ';')) {
        cells.push_back(parseSweep("--cells", cell));
        if (cells.back().values.size() != 1) throw SettingError("--cells", "each cell takes one value: \"" + cell + '"');
      }
    if (options.wrap < 0) throw SettingError("--wrap", "must be 0 (no wrapping) or more");
    if (sweeps.size() == 2 && sweeps[0].setting == sweeps[1].setting)
      throw SettingError("--rows", std::string("sweeps ") + settingName(sweeps[1].setting) +
                                       " again; the rows need a setting of their own");
    const bool strip = options.strip != 0;
    if (strip && (!sweeps.empty() || !cells.empty()))
      throw SettingError("--strip", "a strip shows frames, not a contact sheet's sweep");
    if (strip && (options.strip < 1 || options.strip > scene.lastFrame - scene.firstFrame + 1 || options.strip > 64))
      throw SettingError("--strip", "must lie between 1 and the number of frames in --frames, at most 64");
    const bool several = !strip && scene.lastFrame > scene.firstFrame;
    if (several && options.output == kStandardOutput)
      throw SettingError("--output", "standard output takes one picture; name a file with '#' for a run of frames");
    // A contact sheet over a run of frames is one sheet per frame, each in its own file.
    if (several)
      if (const std::string problem = frameNamesProblem(options.output, scene.firstFrame, scene.lastFrame);
          !problem.empty())
        throw SettingError("--output", problem);
    if (options.output != kStandardOutput) {
      const std::string first = several ? frameFileName(options.output, scene.firstFrame) : options.output;
      const std::filesystem::path folder = std::filesystem::path(first).parent_path();
      std::error_code ignored;
      if (std::filesystem::is_directory(first, ignored))
        throw SettingError("--output", options.output + " is a folder; name the PNG file to write");
      if (!folder.empty() && !std::filesystem::is_directory(folder, ignored))
        throw SettingError("--output", "the folder " + folder.string() + " does not exist");
      if (const std::string problem = pictureTargetProblem(first); !problem.empty())
        throw SettingError("--output", problem);
    }
    if (!(options.memoryLimitGb > 0)) throw SettingError("--memory-limit", "must be a positive number of GB");
    const SheetPlan plan = planSheet(sweeps, cells, options.wrap, options.title);
    const int cellCount = strip ? options.strip : static_cast<int>(plan.cells.size());
    const int columns = cellCount > 0 ? (strip ? options.strip : plan.columns) : 1;
    const int rows = cellCount > 0 ? (cellCount + columns - 1) / columns : 1;
    if (const std::string problem = memoryBudgetProblem(
            renderMemoryEstimate(scene.width, scene.height, columns, rows, cellCount > 0 ? options.gap : 0),
            options.memoryLimitGb);
        !problem.empty())
      throw SettingError("--memory-limit", problem);

    catchStopSignals();
    return render(options, scene, plan);
  } catch (const SettingError &error) {
    std::fprintf(stderr, "mistbank-render: %s\n", error.what());
    return RenderError::kBadInput;
  } catch (const RenderError &error) {
    std::fprintf(stderr, "mistbank-render: %s\n", error.what());
    return error.exitCode();
  } catch (const std::bad_alloc &) {
    return outOfMemory(shownName(options.output));
  } catch (const std::length_error &) {
    // Only a picture's size is long enough for this: more memory than the process can address.
    return outOfMemory(shownName(options.output));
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
