// mistbank-render: renders pictures of the fog through a module file, acting as a LightWave host does.
// The fog comes from the module; the floor, the objects, the sky and the camera are the renderer's own.

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/utf8_paths.h"
#include "mistbank_version.h"
#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/memory_budget.h"
#include "tools/mistbank_render/picture_file.h"
#include "tools/mistbank_render/render_job.h"
#include "tools/mistbank_render/scene.h"
#include "tools/mistbank_render/sheet_plan.h"
#include "tools/mistbank_render/stop_signals.h"
#include "tools/mistbank_render/strip_frames.h"
#include "tools/mistbank_render/whole_number.h"

namespace {

// The footer spells out 3 and 4 as plain text, so a change to either constant needs the same
// change in kFooter. The other codes main returns come from RenderError or from renderJob.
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

// The footer: each name in a column of its own, its text beside it.
constexpr char kFooter[] =
    "\nThe fog's settings, by the names of the plug-in's panel (its defaults are given above):\n"
    "  Falloff       1/falloff is the height above the Ground Level where the density is 1; in a scene in\n"
    "                metres useful from about 0.4 to 20 (the guide's looks use 0.42 to 17). At 0 the whole\n"
    "                picture is the Fog Color; below 0 the fog is gone, but a ray that reaches the Ground\n"
    "                Level still ends in the Fog Color (a floor at it, a camera below it).\n"
    "  Exponent      how fast the density falls with height; useful from about 1.1 to 10 (1.1 to 1.5 a haze\n"
    "                into the sky, 2 to 5 a layer thinning upwards, 8 to 10 a mist with a sharp top). At 1\n"
    "                and below a ray into the sky meets endless fog, so the sky shows the Fog Color; above 1\n"
    "                the sky shows where the fog over the camera is thin: a higher Falloff shows more.\n"
    "  Ground Level  the height where the density has no bound: keep floors and cameras above it. Below it\n"
    "                everything is the Fog Color.\n"
    "  Fog Color     linear R,G,B, each 0 to 1.\n"
    "\n"
    "Exit codes (those of mistbank-inspect too):\n"
    "  0    every picture written\n"
    "  1    the plug-in did something a LightWave plug-in must not do (the message says what), or refused\n"
    "       a call; nothing more is written\n"
    "  2    bad input: a missing, foreign or damaged module file, an unreadable or malformed scene file, a\n"
    "       setting out of range or unknown, an output that is not a plain file, a render beyond the\n"
    "       memory limit; the message names it\n"
    "  3    out of memory: the picture under way is not written\n"
    "  4    the system would not start another thread; try fewer with -j\n"
    "  5    the picture could not be written out: the disk is full, a write failed, or standard output was\n"
    "       closed before the whole picture was written; no part of it stays\n";

// A whole number with its thousands set apart: "1,073,741,824".
std::string grouped(long long number) {
  // The sign is taken off first and put back at the end, so it is never counted as a digit. Commas
  // go in from the right, which keeps the positions still to come valid: the ten digits of
  // 1073741824 get them at 7, 4 and 1. The loop stops before 0, so 100 gets no leading comma.
  std::string digits = std::to_string(number < 0 ? -number : number);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (number < 0 ? "-" : "") + digits;
}

// Replaces the first occurrence of at only. When at does not occur the text comes back unchanged,
// so a reworded memoryEstimateText costs the footer its line break and nothing else.
std::string lineBroken(std::string text, const std::string &at, const std::string &with) {
  const std::size_t where = text.find(at);
  return where == std::string::npos ? text : text.replace(where, at.size(), with);
}

// The stop signals' codes, wrapped as the lines above: "  129  hung up (SIGHUP), 130 ...".
std::string stopCodesText() {
  // The text is cut at spaces so that it can be wrapped word by word; the first word is taken to
  // be the first code and gets a column of its own.
  const std::vector<std::string> words =
      CLI::detail::split(stopExitCodesText() + ": the picture under way is not written", ' ');
  // Two spaces, then the code padded to five characters: "129" gets two more spaces, and the words
  // start at column 7 like those of kFooter. A code of five characters or more still gets one
  // space.
  std::string text = "  " + words[0] + std::string(words[0].size() < 5 ? 5 - words[0].size() : 1, ' ');
  std::size_t column = text.size();
  for (std::size_t i = 1; i < words.size(); ++i) {
    // column counts the characters on the current line, and the 1 is the space before the word. A
    // word that would end beyond column 103 goes to a new line, whose indent of seven spaces is
    // why column restarts at 7.
    if (column + 1 + words[i].size() > 103) {
      text += "\n       ";
      column = 7;
    } else if (i > 1) {
      // The first word after the code needs no space, because the padding already separates them.
      text += ' ';
      ++column;
    }
    text += words[i];
    column += words[i].size();
  }
  return text + "\n";
}

// The limits, in the figures of the code that enforces them.
std::string footer() {
  // Finds the smallest power of two that is not below the bound, so the "2^" in the text is exact
  // only while kWholeNumberBound is itself a power of two. For 1,073,741,824 the loop ends at 30.
  // The shift is done on a long long so that it does not overflow an int on the way.
  int power = 0;
  while ((1LL << power) < kWholeNumberBound) ++power;
  return std::string(kFooter) + stopCodesText() +
         "\nLimits:\n"
         "  memory  a render that would hold more than --memory-limit GB at once is refused before it starts:\n"
         "          " +
         lineBroken(memoryEstimateText(), ", a contact", ",\n          a contact") +
         "\n"
         "  frames  at most 2^" +
         std::to_string(power) + " (" + grouped(kWholeNumberBound) +
         ") before or after frame 0, as every whole number in a\n"
         "          scene file\n"
         "  output  only a plain file is replaced, and in a run of frames every frame gets a file of its own\n";
}

// The help's options: the name of each option's value, set by option_text, and nothing of the parser's
// own words (the type, "REQUIRED", "Needs:", "Excludes:").
class OptionsInWords : public CLI::Formatter {
public:
  // Replaces what the parser would print after an option's name. The space belongs to the text, so
  // an option with an empty one, such as MODULE_FILE or a flag, ends right after its name.
  std::string make_option_opts(const CLI::Option *option) const override {
    const std::string &text = option->get_option_text();
    return text.empty() ? "" : " " + text;
  }
};

// A default as the help shows every one: "(default 480)", "(default 0,3,-10)".
std::string byDefault(const std::string &text) { return "(default " + text + ")"; }
// %g writes up to six significant digits and drops trailing zeros, so 60.0 shows as 60 and 0.25 as
// 0.25.
std::string byDefault(double number) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", number);
  return byDefault(std::string(text));
}
std::string byDefault(int number) { return byDefault(std::to_string(number)); }
// Joined with commas, the delimiter the list options split at, so the default shown can be typed
// back as it stands.
std::string byDefault(const Vector3 &v) {
  std::string text;
  for (double number : v) {
    char part[32];
    std::snprintf(part, sizeof part, "%g", number);
    text += (text.empty() ? "" : ",") + std::string(part);
  }
  return byDefault(text);
}

// A number option says so of a text that is none, and hints at a decimal comma.
CLI::Option *number(CLI::Option *option) {
  // The parser calls the check with the text as typed; an empty answer accepts it, any other is
  // the error message. The number read here is thrown away, since the option converts the text
  // itself afterwards.
  return option->check(CLI::Validator(
      [](std::string &text) -> std::string {
        double ignored = 0;
        if (CLI::detail::lexical_cast(text, ignored)) return {};
        std::string pointed = text;
        for (char &c : pointed)
          if (c == ',') c = '.';
        // The hint appears only if points in place of the commas make a number: 0,5 is answered
        // with "decimals take a point: 0.5", while 1,2,3 becomes 1.2.3, which is no number, and
        // gets the plain message.
        const bool comma = pointed != text && CLI::detail::lexical_cast(pointed, ignored);
        return "\"" + text + "\" is not a number" + (comma ? "; decimals take a point: " + pointed : "");
      },
      ""));
}

// The list options accept however many values they are given, so the count is checked here, where
// the message can name the option. A decimal comma usually shows up as a wrong count: 0,1,5,-8 has
// four values.
Vector3 vector3(const std::string &option, const std::vector<double> &values) {
  if (values.size() != 3)
    throw SettingError(option, "needs three numbers separated by commas, e.g. 0,1.5,-8 (decimals take a point)");
  return {values[0], values[1], values[2]};
}

int outOfMemory(const std::string &output) {
  std::fprintf(stderr, "\nmistbank-render: out of memory: %s not written; render smaller pictures or fewer cells\n",
               shownName(output).c_str());
  return kExitOutOfMemory;
}

} // namespace

// Declares the options, parses them into locals and into job, lays them over the scene file's
// settings, plans the sheet, checks the whole job and renders it. The steps after parsing report
// failure by throwing, and the handlers at the end turn each kind of exception into a message and
// an exit code.
int main(int argc, char **argv) {
  // Has to come before app.parse, which reads the same argc and argv.
  utf8Arguments(argc, argv);
  CLI::App app{kDescription, "mistbank-render"};
  app.footer(footer());
  app.set_help_flag("-h,--help", "this help");
  // The version is joined to the text around it at compile time, so VX_MISTBANK_VERSION must be a
  // string literal.
  app.set_version_flag("--version", "mistbank-render " VX_MISTBANK_VERSION " (VX_Mistbank " VX_MISTBANK_VERSION ")",
                       "the version");
  app.formatter(std::make_shared<OptionsInWords>());
  app.get_formatter()->column_width(32);
  // Options start with '-' on every system: a path such as /scenes/a.toml is no option on Windows either.
  app.allow_windows_style_options(false);

  // Options without a counterpart in the scene, such as --output, --threads and --memory-limit,
  // write straight into this job; one that is not given leaves the job's own default standing.
  RenderJob job;
  std::string sceneFile, columns, rows, cells, title;
  int wrap = 0;
  // Empty means the option was not given, which a plain number could not tell from its default. So
  // --falloff 2 replaces a scene file's keys even though 2 is also the plug-in's default. The
  // lists below use being empty in the same way.
  std::optional<int> width, height, gap, samples;
  std::optional<double> falloff, exponent, groundLevel, fov, floor, fps;
  std::vector<double> color, camera, lookAt, sunDirection, sunColor;
  std::vector<int> frames;
  bool noSun = false, linear = false;
  // These untouched copies supply the defaults shown in the help; the values to render with are
  // kept in job.
  const Scene defaults;
  const RenderJob jobDefaults;
  const CameraKey camera0 = defaults.cameraAt(0.0);
  // Each option's value is named in words (the formatter shows nothing else beside it), and each
  // default at the end of its text, the renderer's taken from its own defaults.
  const auto value = [](CLI::Option *option, const char *name) { return option->option_text(name); };
  value(app.add_option("MODULE_FILE", job.module, "the plug-in file, vx_mistbank.p (required)")->required(), "");
  value(app.add_option("-o,--output", job.output,
                       "the PNG to write, or - for standard output; in a run of frames each run of '#' becomes "
                       "the frame number " + byDefault(jobDefaults.output)),
        "FILE");
  value(app.add_option("-s,--scene", sceneFile,
                       "a scene file (TOML): keyed settings, a camera path, objects, hills, the sun"),
        "FILE");
  value(app.add_option("--width", width, "picture width in pixels " + byDefault(defaults.width)), "PIXELS");
  value(app.add_option("--height", height, "picture height in pixels " + byDefault(defaults.height)), "PIXELS");
  value(app.add_option("--samples", samples,
                       "anti-aliasing: samples per pixel, 1 to 256; 1 takes each pixel's centre alone " +
                           byDefault(defaults.samples)),
        "COUNT");
  value(number(app.add_option("--falloff", falloff,
                              "Falloff, 1/scene unit: the density is 1 at 1/falloff above the ground "
                              "(the plug-in's default 2)")),
        "NUMBER");
  value(number(app.add_option("--exponent", exponent,
                              "Exponent: how fast the density falls with height (the plug-in's default 2)")),
        "NUMBER");
  // The delimiter lets one argument carry the whole list: 1,0.8,0.6 arrives as three numbers.
  // Neither their count nor their range is checked at this point.
  value(app.add_option("--color", color, "Fog Color, linear R,G,B, each 0 to 1 (the plug-in's default 1,1,1)")
            ->delimiter(','),
        "R,G,B");
  value(number(app.add_option("--ground-level", groundLevel,
                              "Ground Level, scene units: where the density has no bound (the plug-in's default 0)")),
        "HEIGHT");
  value(app.add_option("--camera", camera, "camera position X,Y,Z; Y is height " + byDefault(camera0.position))
            ->delimiter(','),
        "X,Y,Z");
  value(app.add_option("--look-at", lookAt, "the point the camera looks at " + byDefault(camera0.lookAt))
            ->delimiter(','),
        "X,Y,Z");
  value(number(app.add_option("--fov", fov,
                              "vertical field of view in degrees, above 0 and below 180 " +
                                  byDefault(defaults.fieldOfView))),
        "DEGREES");
  value(number(app.add_option("--floor", floor, "height of the floor, with its grid " + byDefault(defaults.floorHeight))),
        "HEIGHT");
  value(app.add_option("--sun-direction", sunDirection,
                       "towards the sun, with Y above 0 " + byDefault(defaults.sun.direction))
            ->delimiter(','),
        "X,Y,Z");
  value(app.add_option("--sun-color", sunColor,
                       "the sun's light, linear R,G,B, each 0 or more " + byDefault(defaults.sun.color))
            ->delimiter(','),
        "R,G,B");
  app.add_flag("--no-sun", noSun, "no sun: the sky's light alone, no shadows");
  value(app.add_option("--frames", frames, "a frame, or the first and the last " + byDefault(defaults.firstFrame))
            ->delimiter(','),
        "FRAME[,LAST]");
  value(number(app.add_option("--fps", fps,
                              "frames per second: a frame's time is frame/fps " + byDefault(defaults.framesPerSecond))),
        "NUMBER");
  value(app.add_option("-j,--threads", job.threads,
                       "render threads; 0: one per core. The picture is the same for any number " +
                           byDefault(jobDefaults.threads)),
        "COUNT");
  value(app.add_option("--columns", columns,
                       "contact sheet: one column per value, e.g. falloff=0.5,1,2,4 or color=1/1/1,1/0.8/0.6; "
                       "not with --cells"),
        "SETTING=VALUES");
  // needs and excludes look the other option up by name when they are called, so --columns has to
  // be declared before --rows and --cells.
  value(app.add_option("--rows", rows, "contact sheet: one row per value of a second setting, beside --columns")
            ->needs("--columns"),
        "SETTING=VALUES");
  // An exclusion works in both directions in CLI11, so stating it here is enough and --columns
  // needs none of its own.
  value(app.add_option("--cells", cells,
                       "contact sheet of cells that each change one setting, separated by ';', e.g. "
                       "\"falloff=0;ground_level=1\"; not with --columns")
            ->excludes("--columns"),
        "CELLS");
  value(app.add_option("--wrap", wrap, "contact sheet without --rows: at most this many cells a row"), "COUNT");
  value(app.add_option("--title", title, "contact sheet: the title above it, instead of the swept setting's name"),
        "TITLE");
  value(app.add_option("--strip", job.strip,
                       "one picture of COUNT frames spread evenly over --frames, each labelled with its frame and "
                       "the keyed settings' values; at most " + std::to_string(kMaxStripCells)),
        "COUNT");
  value(app.add_option("--gap", gap, "contact sheet and strip: pixels between cells, 0 to " + std::to_string(kMaxGap) + " " +
                           byDefault(jobDefaults.gap)),
        "PIXELS");
  app.add_flag("--linear", linear,
               "a 16-bit PNG of the linear values (gAMA 1), for compositing, instead of 8-bit sRGB for viewing");
  value(number(app.add_option("--memory-limit", job.memoryLimitGb,
                              "GB a render may hold at once; beyond it the render is refused before it starts " +
                                  byDefault(jobDefaults.memoryLimitGb))),
        "GB");
  app.add_flag("-q,--quiet", job.quiet, "no progress on standard error");

  // Whole numbers are decimals, as in scene files.
  const CLI::Validator decimal(
      [](std::string &text) { return plainDecimal(text) ? std::string() : '"' + text + "\" is not a whole number"; },
      "");
  // Runs after the last add_option, because only options that exist by now get the check. INT is
  // the parser's type name for signed integers, optional ones and lists included. A transform is
  // applied before the conversion, so a text that is no plain decimal is refused before the parser
  // can read it in another notation.
  for (CLI::Option *option : app.get_options())
    if (option->get_type_name() == "INT") option->transform(decimal);

  // Parsing has a try block of its own because CLI11 reports --help and --version as exceptions
  // too, told apart by their exit code of 0.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    if (error.get_exit_code() == 0) return app.exit(error); // --help, --version
    // The parser has its own set of exit codes; they are replaced by kBadInput to keep to the
    // codes listed in the footer.
    std::fprintf(stderr, "mistbank-render: %s\nRun with --help for more information.\n", error.what());
    return RenderError::kBadInput;
  }

  try {
    Scene &scene = job.scene;
    keepFromPictures(job.module, "the module file");
    if (!sceneFile.empty()) keepFromPictures(sceneFile, "the scene file");
    // The scene file is loaded before any option is applied, and the assignments below overwrite
    // what it set. Loading it later would let the file win over the command line.
    if (!sceneFile.empty()) loadSceneFile(sceneFile, scene);
    if (width) scene.width = *width;
    if (height) scene.height = *height;
    // One key at time 0 replaces all of the setting's keys, so a value from the command line holds
    // for every frame. A single number goes in the first component, with zeros in the other two;
    // only the colour fills all three.
    if (falloff) scene.keys(FogSetting::falloff) = {{0.0, {*falloff, 0, 0}}};
    if (exponent) scene.keys(FogSetting::exponent) = {{0.0, {*exponent, 0, 0}}};
    if (!color.empty()) scene.keys(FogSetting::color) = {{0.0, vector3("--color", color)}};
    if (groundLevel) scene.keys(FogSetting::groundLevel) = {{0.0, {*groundLevel, 0, 0}}};
    if (!camera.empty() || !lookAt.empty()) {
      // Starts from the scene's camera at time 0, so --look-at alone keeps the position and
      // --camera alone keeps the point looked at. The path is then replaced by this one key, so a
      // camera that moved in the scene file stands still.
      CameraKey key = scene.cameraAt(0.0);
      if (!camera.empty()) key.position = vector3("--camera", camera);
      if (!lookAt.empty()) key.lookAt = vector3("--look-at", lookAt);
      scene.camera = {{0.0, key.position, key.lookAt}};
    }
    if (fov) scene.fieldOfView = *fov;
    if (floor) scene.floorHeight = *floor;
    if (fps) scene.framesPerSecond = *fps;
    if (!frames.empty()) {
      // The parser takes a list of any length here, so a third value is refused by hand. With a
      // single value front and back are the same element: --frames 12 makes 12 both the first and
      // the last frame.
      if (frames.size() > 2) throw SettingError("--frames", "a frame, or FIRST,LAST");
      scene.firstFrame = frames.front();
      scene.lastFrame = frames.back();
    }
    if (gap) job.gap = *gap;
    if (samples) scene.samples = *samples;
    if (!sunDirection.empty()) scene.sun.direction = vector3("--sun-direction", sunDirection);
    if (!sunColor.empty()) scene.sun.color = vector3("--sun-color", sunColor);
    // The flag can only switch the sun off. Without it the scene keeps its own setting, and
    // --sun-direction or --sun-color does not turn on a sun that the scene file has off.
    if (noSun) scene.sun.on = false;
    if (linear) job.encoding = PngEncoding::linear16;
    if (wrap < 0) throw SettingError("--wrap", "must be 0 (no wrapping) or more");
    std::vector<Sweep> sweeps;
    // Columns go in ahead of rows, and planSheet receives them in that order. The option's name is
    // passed along with its text. With neither option the list stays empty.
    if (!columns.empty()) sweeps.push_back(parseSweep("--columns", columns));
    if (!rows.empty()) sweeps.push_back(parseSweep("--rows", rows));
    job.plan = planSheet(sweeps, cells.empty() ? std::vector<Sweep>{} : parseCells(cells), wrap, title);
    // Comes after the scene file, the options and the plan have been merged, so it sees the values
    // that will be rendered, wherever they came from. Anything set on job after this call would go
    // unchecked.
    checkJob(job);

    // Called only once the job has passed its checks, right before the rendering that a stop
    // signal would interrupt.
    catchStopSignals();
    return renderJob(job);
  } catch (const SettingError &error) {
    std::fprintf(stderr, "mistbank-render: %s\n", error.what());
    return RenderError::kBadInput;
  } catch (const RenderError &error) {
    std::fprintf(stderr, "mistbank-render: %s\n", error.what());
    // Unlike a SettingError, which always means bad input, a RenderError brings its own exit code.
    return error.exitCode();
  } catch (const std::bad_alloc &) {
    return outOfMemory(job.output);
  } catch (const std::length_error &) {
    // Only a picture's size is long enough for this: more memory than the process can address.
    return outOfMemory(job.output);
  } catch (const std::system_error &error) {
    // This is the code std::thread reports when the system cannot start another thread. Other
    // system errors have nothing to do with the thread count, so they get their plain message and
    // no advice about it.
    if (error.code() != std::errc::resource_unavailable_try_again) {
      std::fprintf(stderr, "mistbank-render: %s\n", error.what());
      return RenderError::kModuleFailure;
    }
    std::fprintf(stderr, "\nmistbank-render: the system would not start another thread (%s)%s\n", error.what(),
                 noThreadAdvice(job).c_str());
    return kExitNoThread;
  } catch (const std::exception &error) {
    // Has to stay last: bad_alloc, length_error and system_error all derive from std::exception,
    // and placed above them this handler would catch them first and lose their exit codes.
    std::fprintf(stderr, "mistbank-render: %s\n", error.what());
    return RenderError::kModuleFailure;
  }
}
