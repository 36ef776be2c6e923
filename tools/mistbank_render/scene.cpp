/*
 * Supplies the default objects, places the camera between its keys, checks a scene and fills one
 * from TOML text. Reading and checking are separate steps: the reader tests syntax, setting names
 * and kinds of value, while ranges and the order of keys are left to Scene::check, which therefore
 * has to run after loading and before the scene is used. Settings that the text leaves out keep
 * what the scene held, whereas a list it gives replaces the old one whole. Values are stored as
 * they are met, so a SettingError thrown midway can leave the scene partly changed.
 */
#include "tools/mistbank_render/scene.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "host/plain_file.h"

#include "tools/mistbank_render/checked_toml.h"
#include "tools/mistbank_render/toml_guard.h"

// The names stand in the order of FogSetting's values, which index the table unchecked; a new
// setting needs an entry at its own place here and in settingName.
const char *parameterName(FogSetting setting) {
  static const char *const kNames[] = {"Falloff", "Exponent", "Color", "Ground Level"};
  return kNames[static_cast<int>(setting)];
}

// These names serve both as the keys looked up in a scene file's fog table and, after "fog.", as
// the setting named in errors.
const char *settingName(FogSetting setting) {
  static const char *const kNames[] = {"falloff", "exponent", "color", "ground_level"};
  return kNames[static_cast<int>(setting)];
}

// A place is x and z on the ground. Spheres give a radius and leave the size empty; boxes give a
// size and a radius of 0, which check does not look at for them.
std::vector<SceneObject> Scene::defaultObjects() {
  // A row of spheres and boxes going away from the camera, so that distance shows in the fog; linear
  // colours.
  return {
      {Shape::sphere, {-2.6, -2.0}, 1.0, {}, {0.7, 0.09, 0.05}},
      {Shape::box, {2.4, 1.0}, 0.0, {1.4, 2.4, 1.4}, {0.07, 0.24, 0.68}},
      {Shape::sphere, {0.2, 5.0}, 1.2, {}, {0.86, 0.55, 0.07}},
      {Shape::box, {5.0, 12.0}, 0.0, {2.0, 4.0, 2.0}, {0.08, 0.4, 0.12}},
      {Shape::sphere, {-5.0, 18.0}, 1.5, {}, {0.42, 0.11, 0.5}},
  };
}

// Outside the span of the keys the camera stands still at the nearest one, and the result then
// carries that key's time, not the time asked for. The list must not be empty, and its times must
// increase, as check demands. The negated comparison sends a NaN time to the first key.
CameraKey Scene::cameraAt(double time) const {
  if (camera.size() == 1 || !(time > camera.front().time)) return camera.front();
  if (time >= camera.back().time) return camera.back();
  // Finds the first key later than the time. The returns above ensure that there is one and that
  // another stands before it, so next - 1 is valid.
  const auto next = std::upper_bound(camera.begin(), camera.end(), time,
                                     [](double t, const CameraKey &key) { return t < key.time; });
  const CameraKey &a = *(next - 1), &b = *next;
  // Increasing key times keep the divisor above 0. With keys at 0 and 4 seconds, time 1 gives w =
  // 0.25, and a coordinate going from 2 to 10 stands at 4.
  const double w = (time - a.time) / (b.time - a.time);
  CameraKey key{time, {}, {}};
  for (int i = 0; i < 3; ++i) {
    key.position[i] = a.position[i] + (b.position[i] - a.position[i]) * w;
    key.lookAt[i] = a.lookAt[i] + (b.lookAt[i] - a.lookAt[i]) * w;
  }
  return key;
}

namespace {

bool finite(const Vector3 &v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
// NaN fails these comparisons, so it counts as out of range.
bool inUnitRange(const Vector3 &v) {
  return v[0] >= 0 && v[0] <= 1 && v[1] >= 0 && v[1] <= 1 && v[2] >= 0 && v[2] <= 1;
}
// More samples than this change nothing one can see in an 8-bit picture.
constexpr int kMaxSamples = 256;

// Equal times are refused as well as falling ones, since cameraAt divides by the difference of two
// neighbours: 0, 2, 2 fails at the third key. An empty list passes, which for the fog means that
// the scene does not set it.
template <class Key> void checkKeyTimes(const std::vector<Key> &keys, const std::string &setting) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!std::isfinite(keys[i].time)) throw SettingError(setting, "a key's time must be a finite number");
    if (i > 0 && !(keys[i].time > keys[i - 1].time))
      throw SettingError(setting, "key times must increase from key to key");
  }
}

} // namespace

void Scene::check() const {
  // Each side is tested before their product, because two negative sides would multiply to a
  // positive count. The product is taken in long long so that it cannot overflow: 16384x16384 is
  // exactly 1 << 28 and passes, 16385x16384 does not.
  if (width <= 0) throw SettingError("width", "must be a positive number of pixels, got " + std::to_string(width));
  if (height <= 0)
    throw SettingError("height", "must be a positive number of pixels, got " + std::to_string(height));
  // A frame's pixels are counted in an int.
  if (static_cast<long long>(width) * height > 1LL << 28)
    throw SettingError("width", "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                                    " pixels is too large");
  // Within the bound of whole numbers, so that counting frames cannot wrap.
  for (int frame : {firstFrame, lastFrame})
    if (frame < -kWholeNumberBound || frame > kWholeNumberBound)
      throw SettingError("frames", "must lie between " + std::to_string(-kWholeNumberBound) + " and " +
                                       std::to_string(kWholeNumberBound) + ", got " + std::to_string(frame));
  if (lastFrame < firstFrame) throw SettingError("frames", "the last frame comes before the first");
  // The negated comparison refuses NaN, 0 and negative rates; isfinite is still needed for
  // infinity.
  if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond))
    throw SettingError("fps", "must be a positive number");
  if (!(fieldOfView > 0 && fieldOfView < 180)) throw SettingError("fov", "must lie between 0 and 180 degrees");
  // Comes before the loop over the keys, which would pass an empty list without complaint and
  // leave cameraAt nothing to return.
  if (camera.empty()) throw SettingError("camera", "needs a position");
  checkKeyTimes(camera, "camera.keys");
  for (const CameraKey &key : camera) {
    if (!finite(key.position) || !finite(key.lookAt))
      throw SettingError("camera", "position and look_at must be finite numbers");
    // Looking at its own position would leave the camera without a direction.
    if (key.position == key.lookAt) throw SettingError("camera", "look_at must differ from the position");
  }
  for (FogSetting setting : kFogSettings) {
    const std::string name = std::string("fog.") + settingName(setting);
    checkKeyTimes(keys(setting), name);
    // Settings other than the colour hold their number in the first component. The finite test
    // takes in all three, which is harmless since readFog sets the other two to 0.
    for (const FogSettingKey &key : keys(setting)) {
      if (!finite(key.value)) throw SettingError(name, "must be a finite number");
      // The colour the fog adds where it is opaque: beyond 1 it would glow brighter than white.
      if (setting == FogSetting::color && !inUnitRange(key.value))
        throw SettingError(name, "each of R, G, B must lie between 0 and 1");
    }
  }
  if (samples < 1 || samples > kMaxSamples)
    throw SettingError("samples", "must lie between 1 and " + std::to_string(kMaxSamples) + " per pixel");
  // The direction need not have length 1, and X and Z may have either sign. The sun is checked
  // even when it is off.
  if (!finite(sun.direction) || !(sun.direction[1] > 0))
    throw SettingError("sun.direction", "must point above the horizon: its Y must be positive");
  // No upper bound, unlike the colours of objects: sunlight may be brighter than 1.
  if (!finite(sun.color) || !(sun.color[0] >= 0 && sun.color[1] >= 0 && sun.color[2] >= 0))
    throw SettingError("sun.color", "must be three finite numbers of 0 or more");
  for (const Hill &hill : hills) {
    if (!std::isfinite(hill.at[0]) || !std::isfinite(hill.at[1]) || !finite(hill.size) ||
        !(hill.size[0] > 0 && hill.size[1] > 0 && hill.size[2] > 0))
      throw SettingError("hills", "every hill needs a finite place and a positive, finite size");
  }
  if (!std::isfinite(floorHeight)) throw SettingError("ground.height", "must be a finite number");
  if (!(gridSpacing > 0) || !std::isfinite(gridSpacing)) throw SettingError("ground.grid", "must be positive");
  for (const SceneObject &object : objects) {
    // Looks at just the measure that the shape uses, so a box may have a radius of 0 and a sphere
    // an empty size.
    const bool sized = object.shape == Shape::sphere
                           ? object.radius > 0 && std::isfinite(object.radius)
                           : object.size[0] > 0 && object.size[1] > 0 && object.size[2] > 0 && finite(object.size);
    if (!sized) throw SettingError("objects", "every object needs a positive, finite size");
    if (!std::isfinite(object.at[0]) || !std::isfinite(object.at[1]) || !finite(object.color))
      throw SettingError("objects", "every object's place and colour must be finite numbers");
    if (!inUnitRange(object.color)) throw SettingError("objects.color", "each of R, G, B must lie between 0 and 1");
  }
}

namespace {

// Reads one scene file; every value is checked against the kind its setting takes, and every key must be
// one this reader knows, so that a misspelt setting is an error rather than silently ignored.
class SceneFileReader {
public:
  // The scene is held by reference and filled in place, so it must outlive the reader. For text
  // that came from elsewhere the path is merely a name for messages.
  SceneFileReader(std::string path, Scene &scene) : path_(std::move(path)), scene_(scene) {}

  void read() {
    // A plain file of a bounded size: a device such as /dev/zero never ends, a FIFO may never open.
    std::string text;
    if (std::string problem = readPlainFile(path_, kSceneFileBound, text); !problem.empty()) {
      // Matches readPlainFile's exact words; if those changed, its message would go through as it
      // is.
      if (problem == "no such file") problem = "cannot be read (no such file)";
      throw SettingError("scene file " + path_, problem);
    }
    read(text);
  }

  void read(const std::string &text) {
    // Has to come before toml::parse, so that text this check refuses never reaches the parser.
    if (const std::string problem = tomlTextProblem(text); !problem.empty())
      throw SettingError("scene file " + path_, problem);
    toml::table root;
    try {
      root = toml::parse(text, path_);
    } catch (const toml::parse_error &error) {
      // The parser's position goes into the message together with the text itself, from which
      // tomlErrorDescription can draw its wording.
      const int line = static_cast<int>(error.source().begin.line);
      throw SettingError("scene file " + path_,
                         "line " + std::to_string(line) + ": " +
                             tomlErrorDescription(text, line, static_cast<int>(error.source().begin.column),
                                                  error.description()));
    } catch (const BrokenTomlAssumption &broken) {
      // Where the reader broke it is not known: toml++'s assumption is all there is to name.
      throw SettingError("scene file " + path_, std::string("malformed: the TOML reader met text it assumed "
                                                            "impossible (") + broken.what() + ")");
    }
    // Names at the top level are checked before any value is stored, so a misspelt one leaves the
    // scene untouched. The tables inside have their names checked as each is read, when earlier
    // settings are already in place.
    expectKeys(root, "", {"width", "height", "samples", "fps", "frames", "camera", "fog", "ground", "hills", "objects",
                          "sun"});
    readInt(root, "width", scene_.width);
    readInt(root, "height", scene_.height);
    readInt(root, "samples", scene_.samples);
    readNumber(root, "fps", scene_.framesPerSecond);
    if (const toml::node *frames = root.get("frames")) readFrames(*frames);
    if (const toml::table *camera = table(root, "camera")) readCamera(*camera);
    if (const toml::table *fog = table(root, "fog")) readFog(*fog);
    if (const toml::table *ground = table(root, "ground")) {
      expectKeys(*ground, "ground.", {"height", "grid"});
      readNumber(*ground, "height", scene_.floorHeight, "ground.");
      readNumber(*ground, "grid", scene_.gridSpacing, "ground.");
    }
    if (const toml::node *objects = root.get("objects")) readObjects(*objects);
    if (const toml::node *hills = root.get("hills")) readHills(*hills);
    if (const toml::table *sun = table(root, "sun")) readSun(*sun);
  }

private:
  // Never returns, which is why callers go on to use a value right after a failed test without an
  // else. The place is given as path:line, or as the path alone when there is no node or its line
  // is unknown.
  [[noreturn]] void fail(const std::string &setting, const toml::node *node, const std::string &problem) const {
    std::string where = path_;
    if (node && node->source().begin.line > 0) where += ":" + std::to_string(node->source().begin.line);
    throw SettingError(setting, problem + " (" + where + ")");
  }

  // The prefix is the table's own name with a dot, so a wrong key in the fog table is reported as
  // fog.colour rather than colour.
  void expectKeys(const toml::table &table, const std::string &prefix, std::initializer_list<const char *> known) {
    for (const auto &[key, node] : table) {
      const std::string_view name = key.str(); // clang 14 (the fuzz build) captures no structured binding
      const bool isKnown = std::any_of(known.begin(), known.end(), [&](const char *k) { return name == k; });
      if (!isKnown) fail(prefix + std::string(name), &node, "unknown setting");
    }
  }

  // A missing table gives null, which callers take as nothing to read; a value of another kind
  // under that name is an error.
  const toml::table *table(const toml::table &parent, const char *key) {
    const toml::node *node = parent.get(key);
    if (!node) return nullptr;
    if (!node->is_table()) fail(key, node, "must be a table");
    return node->as_table();
  }

  // Takes whole numbers as well as fractions, so fps = 30 and fps = 30.0 both work. TOML also has
  // inf and nan, which pass here and are refused by check.
  double number(const toml::node &node, const std::string &setting) {
    if (!node.is_number()) fail(setting, &node, "must be a number");
    return *node.value<double>();
  }

  // The length is tested before the items are fetched, so get(i) cannot be null. Whole numbers and
  // fractions may be mixed in one vector.
  Vector3 vector(const toml::node &node, const std::string &setting) {
    const toml::array *array = node.as_array();
    if (!array || array->size() != 3) fail(setting, &node, "must be three numbers, [x, y, z]");
    Vector3 v{};
    for (std::size_t i = 0; i < 3; ++i) v[i] = number(*array->get(i), setting);
    return v;
  }

  // Leaves out as it is when the key is missing, which is how the scene's earlier values survive.
  void readNumber(const toml::table &parent, const char *key, double &out, const std::string &prefix = "") {
    if (const toml::node *node = parent.get(key)) out = number(*node, prefix + key);
  }

  int wholeNumber(const toml::node &node, const std::string &setting) {
    // The kind is asked first, so 5.0 is refused rather than converted. The bound is then tested
    // on 64 bits, before the value is narrowed to int.
    const std::optional<std::int64_t> value = node.is_integer() ? node.value<std::int64_t>() : std::nullopt;
    if (!value || *value < -kWholeNumberBound || *value > kWholeNumberBound)
      fail(setting, &node, "must be a whole number");
    return static_cast<int>(*value);
  }

  void readInt(const toml::table &parent, const char *key, int &out) {
    if (const toml::node *node = parent.get(key)) out = wholeNumber(*node, key);
  }

  // frames = 5, or frames = [first, last]
  void readFrames(const toml::node &node) {
    // A single number sets both ends, so frames = 5 is the run from 5 to 5. A range given
    // backwards is stored as it is and refused by check.
    if (const toml::array *range = node.as_array()) {
      if (range->size() != 2) fail("frames", &node, "must be one frame or [first, last]");
      scene_.firstFrame = wholeNumber(*range->get(0), "frames");
      scene_.lastFrame = wholeNumber(*range->get(1), "frames");
    } else {
      scene_.firstFrame = scene_.lastFrame = wholeNumber(node, "frames");
    }
  }

  // position and look_at, or keys = [{time, position, look_at}, ...] for a path; fov beside either.
  void readCamera(const toml::table &camera) {
    expectKeys(camera, "camera.", {"position", "look_at", "fov", "keys"});
    readNumber(camera, "fov", scene_.fieldOfView, "camera.");
    // Starts from the scene's present first key, so a file that gives look_at alone keeps the
    // position. The camera list must therefore not be empty when reading starts. The time is set
    // to 0 because this key may be left from a path.
    CameraKey fixed = scene_.camera.front();
    fixed.time = 0;
    const toml::node *keys = camera.get("keys");
    if (keys && (camera.get("position") || camera.get("look_at")))
      fail("camera.keys", keys, "give either keys or position and look_at");
    if (const toml::node *position = camera.get("position")) fixed.position = vector(*position, "camera.position");
    if (const toml::node *lookAt = camera.get("look_at")) fixed.lookAt = vector(*lookAt, "camera.look_at");
    // A camera table without keys ends here with one fixed key, even when it sets nothing but fov;
    // a path the scene had before is dropped.
    scene_.camera = {fixed};
    if (!keys) return;
    const toml::array *list = keys->as_array();
    // An empty list is refused before the old keys are cleared. The keys' times are not compared
    // here.
    if (!list || list->empty()) fail("camera.keys", keys, "must be a list of keys {time, position, look_at}");
    scene_.camera.clear();
    for (const toml::node &item : *list) {
      const toml::table *key = item.as_table();
      if (!key) fail("camera.keys", &item, "each key must be {time = ..., position = [...], look_at = [...]}");
      expectKeys(*key, "camera.keys.", {"time", "position", "look_at"});
      const toml::node *time = key->get("time"), *position = key->get("position"), *lookAt = key->get("look_at");
      // Nothing is carried over from the key before: each one must give all three, or the error
      // names its line.
      if (!time || !position || !lookAt) fail("camera.keys", &item, "each key needs time, position and look_at");
      scene_.camera.push_back({number(*time, "camera.keys.time"), vector(*position, "camera.keys.position"),
                               vector(*lookAt, "camera.keys.look_at")});
    }
  }

  // Each setting a value (a number; three numbers for the colour) or keys = [{time, value}, ...].
  void readFog(const toml::table &fog) {
    // The same names as in settingName; a setting added there but not here would be refused as
    // unknown.
    expectKeys(fog, "fog.", {"falloff", "exponent", "color", "ground_level"});
    for (FogSetting setting : kFogSettings) {
      const toml::node *node = fog.get(settingName(setting));
      if (!node) continue;
      const std::string name = std::string("fog.") + settingName(setting);
      const bool isColor = setting == FogSetting::color;
      // A plain number becomes the first component: falloff = 0.2 is stored as {0.2, 0, 0}.
      const auto value = [&](const toml::node &v) {
        return isColor ? vector(v, name) : Vector3{number(v, name), 0.0, 0.0};
      };
      FogSettingKeys &keys = scene_.keys(setting);
      keys.clear();
      const toml::array *list = node->as_array();
      // The first item decides between a value and keys, since a colour is a list too: [0.5, 0.6,
      // 0.7] starts with a number and is a value, [{time = 0, ...}] starts with a table. An empty
      // list counts as a value and then fails as one.
      const bool keyed = list && !list->empty() && list->get(0)->is_table();
      if (!keyed) {
        // A constant is kept as one key at time 0, so later code deals with keys alone.
        keys.push_back({0.0, value(*node)});
        continue;
      }
      for (const toml::node &item : *list) {
        const toml::table *key = item.as_table();
        if (!key) fail(name, &item, "each key must be {time = ..., value = ...}");
        expectKeys(*key, name + ".", {"time", "value"});
        const toml::node *time = key->get("time"), *keyValue = key->get("value");
        if (!time || !keyValue) fail(name, &item, "each key needs a time and a value");
        keys.push_back({number(*time, name + ".time"), value(*keyValue)});
      }
    }
  }

  // [[name]]: read(table, item) for each item of the list, in order; each must be a table.
  template <class Read>
  void forEachTable(const toml::node &node, const std::string &name, const std::string &itemName, Read read) {
    // An empty list is accepted and calls read for nothing. As readObjects and readHills clear
    // theirs first, objects = [] gives a scene without objects.
    const toml::array *list = node.as_array();
    if (!list) fail(name, &node, "must be a list of " + name);
    for (const toml::node &item : *list) {
      const toml::table *table = item.as_table();
      if (!table) fail(name, &item, "each " + itemName + " must be a table");
      read(*table, item);
    }
  }

  // at = [x, z]: a place on the ground.
  std::array<double, 2> groundPlace(const toml::table &table, const toml::node &item, const std::string &setting) {
    // A missing place is reported at the line of its table, a malformed one at its own line.
    const toml::node *at = table.get("at");
    const toml::array *place = at ? at->as_array() : nullptr;
    if (!place || place->size() != 2) fail(setting, at ? at : &item, "must be two numbers, [x, z]");
    return {number(*place->get(0), setting), number(*place->get(1), setting)};
  }

  // [[objects]] shape = "sphere", at = [x, z], radius, color; or shape = "box", at, size = [w, h, d], color.
  void readObjects(const toml::node &node) {
    scene_.objects.clear();
    forEachTable(node, "objects", "object", [&](const toml::table &table, const toml::node &item) {
      expectKeys(table, "objects.", {"shape", "at", "radius", "size", "color"});
      SceneObject object;
      const toml::node *shape = table.get("shape");
      // A shape that is missing or not a string gives an empty optional, which equals neither name
      // and so ends in the error below.
      const std::optional<std::string> shapeName = shape ? shape->value<std::string>() : std::nullopt;
      if (shapeName == "sphere") {
        object.shape = Shape::sphere;
        // A measure that belongs to the other shape is an error rather than ignored, as it
        // suggests that the wrong shape was named.
        if (table.get("size")) fail("objects.size", table.get("size"), "a sphere has a radius, not a size");
      } else if (shapeName == "box") {
        object.shape = Shape::box;
        if (table.get("radius")) fail("objects.radius", table.get("radius"), "a box has a size, not a radius");
      } else {
        fail("objects.shape", shape ? shape : &item, "must be \"sphere\" or \"box\"");
      }
      object.at = groundPlace(table, item, "objects.at");
      // The measure and the colour may be left out here; the object then keeps its initial values,
      // and check decides whether its size will do.
      readNumber(table, "radius", object.radius, "objects.");
      if (const toml::node *size = table.get("size")) object.size = vector(*size, "objects.size");
      if (const toml::node *color = table.get("color")) object.color = vector(*color, "objects.color");
      scene_.objects.push_back(object);
    });
  }

  // [[hills]] at = [x, z], size = [width, height, depth]
  void readHills(const toml::node &node) {
    scene_.hills.clear();
    forEachTable(node, "hills", "hill", [&](const toml::table &table, const toml::node &item) {
      expectKeys(table, "hills.", {"at", "size"});
      Hill hill;
      hill.at = groundPlace(table, item, "hills.at");
      // A hill without a size keeps the initial one of Hill, which check tests like any other.
      if (const toml::node *size = table.get("size")) hill.size = vector(*size, "hills.size");
      scene_.hills.push_back(hill);
    });
  }

  // [sun] on = true, direction = [x, y, z], color = [r, g, b]
  void readSun(const toml::table &sun) {
    expectKeys(sun, "sun.", {"on", "direction", "color"});
    // Each of the three settings may stand alone: a file can turn the sun off or on and keep its
    // direction and colour.
    if (const toml::node *on = sun.get("on")) {
      if (!on->is_boolean()) fail("sun.on", on, "must be true or false");
      scene_.sun.on = *on->value<bool>();
    }
    if (const toml::node *direction = sun.get("direction")) scene_.sun.direction = vector(*direction, "sun.direction");
    if (const toml::node *color = sun.get("color")) scene_.sun.color = vector(*color, "sun.color");
  }

  std::string path_;
  Scene &scene_;
};

} // namespace

void loadSceneFile(const std::string &path, Scene &scene) { SceneFileReader(path, scene).read(); }

// The source is never opened; it stands where a path would in error messages.
void readSceneText(const std::string &text, const std::string &source, Scene &scene) {
  SceneFileReader(source, scene).read(text);
}
