#pragma once
// What mistbank-render draws: the picture's size and frames, the camera (fixed or along a path), the fog's
// four settings (constant or keyed over time), the floor and the objects standing on it. A scene comes
// from a scene file (TOML), from the command line, or from both: the command line wins.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

using Vector3 = std::array<double, 3>;

// A bad setting: names the setting and what is wrong with it. Reported to the user with exit code 2.
class SettingError : public std::runtime_error {
public:
  SettingError(const std::string &setting, const std::string &problem)
      : std::runtime_error(setting + ": " + problem), setting_(setting) {}
  const std::string &setting() const { return setting_; }

private:
  std::string setting_;
};

// One of the fog's settings over time: keys of (time in seconds, value), which the host's envelope blends
// linearly. One key holds the value at every time. A number uses channel 0 only.
struct FogSettingKey {
  double time;
  Vector3 value;
};
using FogSettingKeys = std::vector<FogSettingKey>;

// The fog's four parameters, by the names the module gives them.
enum class FogSetting { falloff, exponent, color, groundLevel };
constexpr FogSetting kFogSettings[] = {FogSetting::falloff, FogSetting::exponent, FogSetting::color,
                                       FogSetting::groundLevel};
// The parameter's name in the module ("Falloff", "Exponent", "Color", "Ground Level").
const char *parameterName(FogSetting setting);
// The setting's name in scene files and sweeps ("falloff", "exponent", "color", "ground_level").
const char *settingName(FogSetting setting);

struct CameraKey {
  double time;
  Vector3 position;
  Vector3 lookAt;
};

enum class Shape { sphere, box };
// An object standing on the floor at (x, z) = at: a sphere of the given radius, or a box of the given width
// (x), height and depth (z).
struct SceneObject {
  Shape shape = Shape::sphere;
  std::array<double, 2> at{};
  double radius = 1.0;
  Vector3 size{1.0, 1.0, 1.0};
  Vector3 color{0.8, 0.8, 0.8};
};

// The bound of every whole number in a scene file, which frames from the command line keep too.
constexpr int kWholeNumberBound = 1 << 30;

// A dome of the terrain rising from the floor: its footprint on the floor, width (x) by depth (z), centred
// at (x, z) = at, and its height above the floor. Two long ones side by side make a valley.
struct Hill {
  std::array<double, 2> at{};
  Vector3 size{10.0, 2.0, 10.0};
};

// The sun: a direction towards it (normalised when used; it must point above the horizon) and the linear
// colour of its light on a surface facing it. Off, only the sky lights the scene.
struct Sun {
  bool on = true;
  Vector3 direction{-0.45, 0.75, -0.5};
  Vector3 color{1.25, 1.15, 1.0};
};

struct Scene {
  int width = 480;
  int height = 270;
  int firstFrame = 0;
  int lastFrame = 0;
  double framesPerSecond = 24.0;

  // Linear between keys, held before the first and after the last.
  // With the floor's default height: 2 above the floor, looking slightly down along the row of objects.
  std::vector<CameraKey> camera{{0.0, {0.0, 3.0, -10.0}, {0.0, 1.8, 2.0}}};
  double fieldOfView = 45.0; // vertical, in degrees

  // Each empty: the module's own default stays.
  FogSettingKeys fog[4];

  // Samples per pixel, each its own ray segment through the module; 1 is the pixel's centre alone.
  int samples = 16;

  // The floor's height in scene units; the fog's Ground Level is set apart. The floor stands 1 above the
  // default Ground Level 0, where the density has no bound and a floor would be fog alone: there the
  // default fog's density is 1/4 per unit, so the floor, the objects' feet and the fog all show.
  double floorHeight = 1.0;
  double gridSpacing = 1.0;  // a line of the floor's grid every so many units
  std::vector<Hill> hills;
  std::vector<SceneObject> objects = defaultObjects();
  Sun sun;

  static std::vector<SceneObject> defaultObjects();

  FogSettingKeys &keys(FogSetting setting) { return fog[static_cast<int>(setting)]; }
  const FogSettingKeys &keys(FogSetting setting) const { return fog[static_cast<int>(setting)]; }
  double timeOf(int frame) const { return frame / framesPerSecond; }
  // The camera at a time.
  CameraKey cameraAt(double time) const;

  // Throws SettingError naming the first setting that cannot be rendered.
  void check() const;
};

// The largest scene file read; scene files hold a few KB.
constexpr std::size_t kSceneFileBound = std::size_t(1) << 20;

// Reads a scene file over scene. An unreadable or malformed file, an unknown setting or a value of the
// wrong kind is a SettingError naming the file and the setting; so is a path that is no plain file or a
// file larger than kSceneFileBound.
void loadSceneFile(const std::string &path, Scene &scene);
// The text of a scene file, read as loadSceneFile reads a file; source names it in messages.
void readSceneText(const std::string &text, const std::string &source, Scene &scene);
