/*
 * Turns the settings in an address into a scene, shows it through the plug-in's renderer, and
 * answers questions about its fog. explorerView parses and checks the text. Explorer::show then
 * hands the fog settings to the renderer and keeps the view, and the rendering, readings and goals
 * work from that pair. The view and the renderer must agree on the fog, so changes go through show
 * or setFog. Readings come from optical depths of single rays at the first frame's time, as
 * exp(-depth) for the share of light kept. The goals search the Falloff by changing the shown fog
 * itself and measuring again.
 */
#include "tools/explorer/explorer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "tools/mistbank_render/memory_budget.h"
#include "tools/mistbank_render/png_encoding.h"
#include "tools/mistbank_render/world.h"

// The guide's scene files, compiled in by explorer_scenes.cmake.
extern const ExplorerScene kExplorerSceneFiles[];
extern const int kExplorerSceneFileCount;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;
// The guide's visibility: what a level ray sees while it keeps 5 % (optical depth ln 20).
const double kVisibilityDepth = std::log(20.0);
// The guide's clear air: a level ray sees farther than this.
constexpr double kClearAirDistance = 1000;
// The Falloffs and heights the goals and readings search between: far beyond any useful fog on both sides.
constexpr double kLowestSearched = 1e-9, kHighestSearched = 1e9;
// A tilt of 90 degrees looks straight down, where the camera's facing across the floor is lost.
constexpr double kTiltBound = 90;

// Only the wording of the refusal: kKnown in explorerView decides which keys are accepted, so a
// new key belongs in both.
const char kKeys[] = "falloff, exponent, color, ground_level, width, height, samples, scene, camera_height, "
                     "camera_tilt and sun";

Vector3 minus(const Vector3 &a, const Vector3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double length(const Vector3 &a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// %41 and the like, as a browser may write them into an address.
std::string percentDecoded(const std::string &text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto hex = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    // A percent sign without two hex digits after it stays as it stands. The text is decoded in
    // one pass, so "%2541" becomes "%41" and not "A".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

double number(const std::string &key, const std::string &text) {
  char *end = nullptr;
  errno = 0;
  const double value = text.empty() ? NAN : std::strtod(text.c_str(), &end);
  // The empty text is tested first because strtod has not run then and end is still null. strtod
  // itself skips leading blanks and reads "inf" and "nan", hence the tests for a blank and for a
  // finite value; "2x" stops it at the x and is refused.
  if (text.empty() || *end != '\0' || !std::isfinite(value) || std::isspace(static_cast<unsigned char>(text[0])))
    throw SettingError(key, "\"" + text + "\" is not a number");
  return value;
}

int wholeNumber(const std::string &key, const std::string &text) {
  char *end = nullptr;
  errno = 0;
  const long long value = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
  // strtoll clamps a number too large for it and reports ERANGE. The bounds are tested on the long
  // long, before the cast to int could change the value. "1e3" is refused, because reading stops
  // at the e.
  if (text.empty() || *end != '\0' || errno == ERANGE || value < -kWholeNumberBound || value > kWholeNumberBound ||
      std::isspace(static_cast<unsigned char>(text[0])))
    throw SettingError(key, "\"" + text + "\" is not a whole number");
  return static_cast<int>(value);
}

Vector3 color(const std::string &key, const std::string &text) {
  Vector3 value{};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t slash = text.find('/', start);
    // The first two numbers must be followed by a slash and the third must not, so both "1/2" and
    // "1/2/3/4" are refused. In "0.9/0.93/1" the slashes are found at 3 and 8, and the parts start
    // at 0, 4 and 9. An empty part is refused by number().
    if ((i < 2) != (slash != std::string::npos))
      throw SettingError(key, "is R/G/B, three linear numbers such as 0.9/0.93/1; got \"" + text + "\"");
    value[i] = number(key, text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    start = slash + 1;
  }
  return value;
}

// The renderer's refusal, named by the address's key rather than the scene file's.
SettingError addressError(const SettingError &error) {
  static const std::map<std::string, std::string> kAddressKeys = {
      {"fog.falloff", "falloff"}, {"fog.exponent", "exponent"}, {"fog.color", "color"},
      {"fog.ground_level", "ground_level"}, {"camera", "camera_height"}};
  const auto key = kAddressKeys.find(error.setting());
  if (key == kAddressKeys.end()) return error;
  // The message is taken to start with the setting's name and two separating characters. They are
  // cut off here so that the text does not carry the scene file's name beside the address's key.
  return SettingError(key->second, std::string(error.what()).substr(error.setting().size() + 2));
}

} // namespace

const std::vector<ExplorerScene> &explorerScenes() {
  static const std::vector<ExplorerScene> scenes = [] {
    // The default entry comes ahead of the compiled-in files, and the refusal of an unknown scene
    // lists the names in this order.
    std::vector<ExplorerScene> list{{"default", ""}};
    list.insert(list.end(), kExplorerSceneFiles, kExplorerSceneFiles + kExplorerSceneFileCount);
    return list;
  }();
  return scenes;
}

// Degrees below level: positive looks down, negative up. A look-at point 4 lower and 4 across from
// the camera gives atan2(4, 4), which is 45.
double cameraTilt(const CameraKey &camera) {
  const Vector3 forward = minus(camera.lookAt, camera.position);
  return std::atan2(-forward[1], std::hypot(forward[0], forward[2])) * (180 / kPi);
}

// The look-at point moves by the same amount as the camera, so direction and tilt stay: raising a
// camera from 2 to 5 takes a look-at height of 1 to 4.
CameraKey cameraAtHeight(const CameraKey &camera, double height) {
  CameraKey moved = camera;
  moved.position[1] = height;
  moved.lookAt[1] = camera.lookAt[1] + (height - camera.position[1]);
  return moved;
}

// Keeps the position, the facing across the floor and the distance to the look-at point; only the
// angle changes. With a distance of 10, a tilt of 30 puts the look-at point 5 below the camera and
// about 8.66 across.
CameraKey cameraAtTilt(const CameraKey &camera, double tiltDegrees) {
  const Vector3 forward = minus(camera.lookAt, camera.position);
  const double across = std::hypot(forward[0], forward[2]);
  // Looking straight up or down the facing is lost: the scene's depth axis serves.
  const double x = across > 0 ? forward[0] / across : 0, z = across > 0 ? forward[2] / across : 1;
  const double tilt = tiltDegrees * (kPi / 180), reach = length(forward);
  CameraKey turned = camera;
  turned.lookAt = {camera.position[0] + std::cos(tilt) * x * reach, camera.position[1] - std::sin(tilt) * reach,
                   camera.position[2] + std::cos(tilt) * z * reach};
  return turned;
}

// Reads key=value items joined by '&' and throws SettingError for the first thing it cannot
// accept. The result is a complete, checked view; nothing shown is touched here.
ExplorerView explorerView(const std::string &fragment) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  // The last item ends at the text's size, which moves start one past it and ends the loop. Empty
  // items, as from "a&&b" or a trailing '&', are skipped.
  while (start <= fragment.size()) {
    std::size_t end = fragment.find('&', start);
    if (end == std::string::npos) end = fragment.size();
    const std::string item = fragment.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    // Decoding comes after the split at '&' and '=', so an encoded %26 or %3D inside a value stays
    // part of that value.
    const std::string key = percentDecoded(item.substr(0, equals));
    if (equals == std::string::npos) throw SettingError(key, "needs a value: " + key + "=...");
    static const std::string kKnown[] = {"falloff", "exponent", "color", "ground_level", "width", "height",
                                         "samples", "scene", "camera_height", "camera_tilt", "sun"};
    if (std::find(std::begin(kKnown), std::end(kKnown), key) == std::end(kKnown))
      throw SettingError(key, std::string("is no setting of the explorer; it takes ") + kKeys);
    // Keys are compared decoded, so the same key written once plainly and once with percent codes
    // still counts as given twice.
    if (!values.emplace(key, percentDecoded(item.substr(equals + 1))).second)
      throw SettingError(key, "is given twice");
  }
  const auto given = [&](const char *key) -> const std::string * {
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
  };

  ExplorerView view;
  // The scene must be read before the other keys are applied, since they overwrite what it sets.
  // Their order in the address does not matter.
  if (const std::string *name = given("scene")) {
    const auto &scenes = explorerScenes();
    const auto found = std::find_if(scenes.begin(), scenes.end(), [&](const ExplorerScene &s) { return *name == s.name; });
    if (found == scenes.end()) {
      std::string names;
      for (const ExplorerScene &scene : scenes) names += (names.empty() ? "" : ", ") + std::string(scene.name);
      throw SettingError("scene", "\"" + *name + "\" is none of the explorer's scenes: " + names);
    }
    view.sceneName = found->name;
    if (*found->text) readSceneText(found->text, view.sceneName + ".toml", view.scene);
  }
  Scene &scene = view.scene;
  for (FogSetting setting : kFogSettings)
    if (const std::string *text = given(settingName(setting))) {
      const Vector3 value = setting == FogSetting::color ? color(settingName(setting), *text)
                                                         : Vector3{number(settingName(setting), *text), 0, 0};
      // One key at time 0 replaces all the keys the scene file had for this setting, so its
      // animation is gone.
      scene.keys(setting) = {{0.0, value}};
    }
  if (const std::string *text = given("width")) scene.width = wholeNumber("width", *text);
  if (const std::string *text = given("height")) scene.height = wholeNumber("height", *text);
  if (const std::string *text = given("samples")) scene.samples = wholeNumber("samples", *text);
  if (const std::string *text = given("sun")) {
    if (*text != "on" && *text != "off") throw SettingError("sun", "must be on or off, got \"" + *text + "\"");
    scene.sun.on = *text == "on";
  }
  const std::string *height = given("camera_height"), *tilt = given("camera_tilt");
  if (height || tilt) {
    CameraKey camera = scene.cameraAt(scene.timeOf(scene.firstFrame));
    // Height and tilt do not disturb each other: the first keeps the direction, the second the
    // position.
    if (height) camera = cameraAtHeight(camera, number("camera_height", *height));
    if (tilt) {
      const double degrees = number("camera_tilt", *tilt);
      if (!(degrees > -kTiltBound && degrees < kTiltBound))
        throw SettingError("camera_tilt", "must lie between -90 and 90 degrees below level (both excluded), got " + *tilt);
      camera = cameraAtTilt(camera, degrees);
    }
    // The camera of the first frame, as changed, becomes the only camera key and replaces any
    // camera path of the scene.
    camera.time = 0;
    scene.camera = {camera};
  }
  try {
    // Checked only now, so that the scene's own values and those laid over them are judged
    // together.
    scene.check();
  } catch (const SettingError &error) {
    throw addressError(error);
  }
  // The page holds the picture too, as its canvas: a picture the renderer would refuse for its memory, the
  // page refuses as well.
  if (!memoryBudgetProblem(renderMemoryEstimate(scene.width, scene.height, 1, 1, 0), kDefaultMemoryLimitGb).empty())
    throw SettingError("width", "a picture of " + std::to_string(scene.width) + "x" + std::to_string(scene.height) +
                                    " pixels needs more memory than the explorer's limit: make it smaller");
  return view;
}

Explorer::Explorer(const std::string &modulePath) : render_(modulePath) {
  // The defaults must be read before show sets any fog: afterwards the renderer would answer with
  // the view's values.
  for (FogSetting setting : kFogSettings) defaults_[static_cast<int>(setting)] = render_.settingAt(setting, 0.0);
  show("");
}

void Explorer::show(const std::string &fragment) {
  // A refused address throws here, before the renderer or view_ has changed, so the previous view
  // stays.
  ExplorerView view = explorerView(fragment);
  // Every setting is keyed anew: one the view leaves alone goes back to the plug-in's default.
  for (FogSetting setting : kFogSettings)
    render_.setFog(setting, view.scene.keys(setting).empty()
                                ? FogSettingKeys{{0.0, defaults_[static_cast<int>(setting)]}}
                                : view.scene.keys(setting));
  view_ = std::move(view);
}

Vector3 Explorer::setting(FogSetting setting) {
  return render_.settingAt(setting, view_.scene.timeOf(view_.scene.firstFrame));
}

// For the settings that are one number: the value goes into the first channel and the others
// become 0. Both the view and the renderer are updated, as depth() uses both.
void Explorer::setFog(FogSetting setting, double value) {
  view_.scene.keys(setting) = {{0.0, {value, 0, 0}}};
  render_.setFog(setting, view_.scene.keys(setting));
}

double Explorer::depth(const HostSession::Ray &ray) {
  return render_.segment(view_.scene, view_.scene.firstFrame, ray).opticalDepth[0];
}

// Returns the rows from firstRow up to, but not including, endRow as four bytes a pixel, the last
// one opaque alpha. The reference is to a member buffer that the next call overwrites. A samples
// of 0 or less keeps the scene's own count.
const std::vector<std::uint8_t> &Explorer::renderRows(int firstRow, int endRow, int samples) {
  Scene scene = view_.scene;
  if (samples > 0) scene.samples = samples;
  // With a height of 100, rows 90 to 120 become 90 to 100, and a reversed 50 to 20 becomes the
  // empty 50 to 50. The byte count below relies on endRow never being less than firstRow.
  firstRow = std::clamp(firstRow, 0, scene.height);
  endRow = std::clamp(endRow, firstRow, scene.height);
  const std::atomic<bool> stop{false};
  std::atomic<long long> rows{0};
  if (picture_.width != scene.width || picture_.height != scene.height) picture_ = Picture{};
  render_.renderRows(scene, scene.firstFrame, firstRow, endRow, 1, picture_, stop, rows);
  bytes_.resize(4 * static_cast<std::size_t>(endRow - firstRow) * scene.width);
  // The picture holds three doubles a pixel for the full image, while the bytes start at firstRow:
  // at a width of 320, row 10 begins at double 9600.
  const double *linear = picture_.rgb.data() + 3 * static_cast<std::size_t>(firstRow) * scene.width;
  for (std::size_t pixel = 0; pixel < bytes_.size() / 4; ++pixel) {
    for (int c = 0; c < 3; ++c) bytes_[4 * pixel + c] = srgbLevel(linear[3 * pixel + c]);
    bytes_[4 * pixel + 3] = 255;
  }
  return bytes_;
}

PixelReading Explorer::pixel(int x, int y) {
  const Scene &scene = view_.scene;
  const Camera camera(scene.cameraAt(scene.timeOf(scene.firstFrame)), scene.fieldOfView, scene.width, scene.height);
  const World world(scene);
  // The half steps aim the ray at the pixel's centre rather than its corner.
  const CameraRay ray = camera.ray(x + 0.5, y + 0.5);
  PixelReading reading;
  reading.distance = world.trace(ray).distance;
  reading.opticalDepth = depth({ray.origin[1], ray.direction[1], 0, reading.distance});
  reading.shareKept = std::exp(-reading.opticalDepth);
  return reading;
}

FogReadings Explorer::readings() {
  const double height = view_.scene.cameraAt(view_.scene.timeOf(view_.scene.firstFrame)).position[1];
  const double ground = setting(FogSetting::groundLevel)[0];
  FogReadings readings;
  // A level ray's depth grows in proportion to its length: a few steps of that proportion find where it
  // reaches the visibility's depth.
  double reach = 1;
  // If a reach of 1 has depth 0.01, the next reach is 2.9957 / 0.01, about 300, and further steps
  // only correct rounding. A depth of 0 gives an infinite reach, which ends the loop.
  for (int step = 0; step < 4 && std::isfinite(reach) && reach > 0; ++step) {
    const double levelDepth = depth({height, 0, 0, reach});
    reach = levelDepth > 0 ? reach * kVisibilityDepth / levelDepth : kInfinity;
  }
  readings.levelVisibility = std::isnan(reach) ? 0 : reach;
  // The depth of a level ray of the clear-air distance falls with its height above the ground: halve the
  // span of heights, in proportion, until it is found.
  const auto clearDepth = [&](double above) { return depth({ground + above, 0, 0, kClearAirDistance}); };
  double low = kLowestSearched, high = kHighestSearched;
  // The two ends are tested first, because the halving needs a low end that is too deep and a high
  // end that is clear. Fog still too deep at the highest height answers infinity; air already
  // clear at the lowest answers 0.
  if (clearDepth(high) >= kVisibilityDepth) {
    readings.clearAirHeight = kInfinity;
  } else if (clearDepth(low) < kVisibilityDepth) {
    readings.clearAirHeight = 0;
  } else {
    while (high / low > 1 + 1e-12) {
      // The geometric mean halves the ratio on a logarithmic scale: from 1e-9 and 1e9 the first
      // middle is 1, and about 46 steps reach the tolerance.
      const double middle = std::sqrt(low * high);
      (clearDepth(middle) >= kVisibilityDepth ? low : high) = middle;
    }
    readings.clearAirHeight = std::sqrt(low * high);
  }
  readings.skyOverhead = std::exp(-depth({height, 1, 0, kInfinity}));
  return readings;
}

// Finds the Falloff at which shareKept() equals target, a share from 0 to 1. shareKept must
// measure through the renderer anew at each call, as the search sets a trial Falloff before it. On
// success the found Falloff stays set; otherwise the one shown before is measured and the view
// gets its former keys back.
template <class Share> GoalAnswer Explorer::findFalloff(double target, Share shareKept) {
  GoalAnswer answer;
  answer.moved = FogSetting::falloff;
  const FogSettingKeys before = view_.scene.keys(FogSetting::falloff);
  const double shown = setting(FogSetting::falloff)[0];
  double low = kLowestSearched, high = kHighestSearched;
  // The thinnest and densest fog are tried first; past both tests the target lies between the
  // shares at low and high, and the halving keeps it there.
  setFog(FogSetting::falloff, high);
  if (shareKept() < target) {
    answer.problem = "even the thinnest fog hides more than that: what the goal looks at, or the camera, lies at or "
                     "under the Ground Level";
  } else {
    setFog(FogSetting::falloff, low);
    if (shareKept() > target) {
      answer.problem = "even the densest fog hides less than that";
    } else {
      // The share rises with the Falloff: halve the span, in proportion, until the Falloff is found.
      while (high / low > 1 + 1e-13) {
        const double middle = std::sqrt(low * high);
        setFog(FogSetting::falloff, middle);
        (shareKept() < target ? low : high) = middle;
      }
      answer.found = true;
      answer.value = std::sqrt(low * high);
    }
  }
  // The search leaves its last trial in place, so the final Falloff must be set before the
  // reported share is measured.
  setFog(FogSetting::falloff, answer.found ? answer.value : shown);
  answer.shareKept = shareKept();
  if (!answer.found) view_.scene.keys(FogSetting::falloff) = before;
  return answer;
}

namespace {

bool percentProblem(double percent, GoalAnswer &answer) {
  // True means refused, with the reason in the answer. NaN fails both comparisons and is refused
  // too.
  if (percent > 0 && percent < 100) return false;
  answer.problem = "the share must lie between 0 and 100 % (both excluded)";
  return true;
}

} // namespace

GoalAnswer Explorer::hideAtDistance(double distance, double percentHidden) {
  GoalAnswer answer;
  if (percentProblem(percentHidden, answer)) return answer;
  if (!(distance > 0) || !std::isfinite(distance)) {
    answer.problem = "the distance must be a positive number";
    return answer;
  }
  const double height = view_.scene.cameraAt(view_.scene.timeOf(view_.scene.firstFrame)).position[1];
  // The search wants the share kept, not hidden: hiding 95 % at the distance means keeping 0.05,
  // an optical depth of about 3 along a level ray at the camera's height.
  return findFalloff(1 - percentHidden / 100, [&] { return std::exp(-depth({height, 0, 0, distance})); });
}

Vector3 Explorer::mistPoint(double height) const {
  const Scene &scene = view_.scene;
  const CameraKey camera = scene.cameraAt(scene.timeOf(scene.firstFrame));
  const Vector3 forward = minus(camera.lookAt, camera.position);
  Vector3 point = camera.lookAt;
  // Only a camera above the floor and looking down has a floor point ahead of it; otherwise the
  // place of the look-at point serves. From 5 above the floor with a forward drop of 1, along is
  // 5. The height is filled in last, for both cases.
  if (forward[1] < 0 && camera.position[1] > scene.floorHeight) {
    const double along = (scene.floorHeight - camera.position[1]) / forward[1];
    point = {camera.position[0] + forward[0] * along, 0, camera.position[2] + forward[2] * along};
  }
  point[1] = scene.floorHeight + height;
  return point;
}

double Explorer::shareKeptTowards(const Vector3 &point) {
  const Vector3 camera = view_.scene.cameraAt(view_.scene.timeOf(view_.scene.firstFrame)).position;
  const Vector3 towards = minus(point, camera);
  // The direction's height must be that of a unit vector: a point 4 lower and 3 across has reach 5
  // and direction height -0.8. A reach of 0 would divide by zero, so mistUpTo refuses that point
  // beforehand.
  const double reach = length(towards);
  return std::exp(-depth({camera[1], towards[1] / reach, 0, reach}));
}

GoalAnswer Explorer::mistUpTo(double height, double percentHidden, double exponent) {
  GoalAnswer answer;
  if (percentProblem(percentHidden, answer)) return answer;
  if (!std::isfinite(height) || !std::isfinite(exponent)) {
    answer.problem = "the height and the Exponent must be numbers";
    return answer;
  }
  const Vector3 point = mistPoint(height);
  if (length(minus(point, view_.scene.cameraAt(view_.scene.timeOf(view_.scene.firstFrame)).position)) == 0) {
    answer.problem = "that point is the camera itself";
    return answer;
  }
  // Set before the search, because the shares measured there depend on the Exponent as well as the
  // Falloff.
  setFog(FogSetting::exponent, exponent);
  return findFalloff(1 - percentHidden / 100, [&] { return shareKeptTowards(point); });
}

GoalAnswer Explorer::skyOverhead(double percentKept) {
  GoalAnswer answer;
  if (percentProblem(percentKept, answer)) return answer;
  if (!(setting(FogSetting::exponent)[0] > 1)) {
    answer.problem = "at an Exponent of 1 or below the fog overhead is endlessly deep and no sky shows: raise the "
                     "Exponent above 1";
    return answer;
  }
  const double height = view_.scene.cameraAt(view_.scene.timeOf(view_.scene.firstFrame)).position[1];
  // The percentage here is already the share kept, so it is not subtracted from 1 as in the other
  // goals.
  return findFalloff(percentKept / 100, [&] { return std::exp(-depth({height, 1, 0, kInfinity})); });
}
