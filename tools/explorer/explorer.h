#pragma once
// The fog explorer's model: one view of a guide scene with the fog's four settings, its size, samples,
// camera and sun, given as an address's fragment ("falloff=1.4&exponent=4&..."), rendered through the
// module file as mistbank-render renders it; what the fog does at a pixel and at the camera, read through
// the same module; and the goals, which find the setting that gives a look an artist states, by the
// module's own integral. The page calls it through explorer_api.cpp; the tests call it directly.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/scene.h"

// The scenes the explorer shows: the renderer's default scene and the guide's single-picture scenes.
struct ExplorerScene {
  const char *name;  // "default", or the scene file's stem
  const char *text;  // the scene file, empty for the default scene
};
const std::vector<ExplorerScene> &explorerScenes();

// What an address names, after its keys are applied over the scene's own values.
struct ExplorerView {
  std::string sceneName = "default";
  Scene scene;
};

// The view an address's fragment names. Missing keys keep the scene's own values, and a fog setting the
// scene leaves alone the plug-in's default. SettingError naming the key when a key is unknown, repeated or
// malformed, or when the scene it gives is one the renderer refuses (with the renderer's own message).
ExplorerView explorerView(const std::string &fragment);

// The camera's tilt: degrees below level of the line of sight through the picture's centre.
double cameraTilt(const CameraKey &camera);
// The camera at a new height (its line of sight moved with it) or a new tilt (turned about its position,
// facing the same way across the floor).
CameraKey cameraAtHeight(const CameraKey &camera, double height);
CameraKey cameraAtTilt(const CameraKey &camera, double tiltDegrees);

// What the fog does to one pixel's view: the distance to what the pixel's centre meets (infinite for the
// sky), the optical depth of the fog over it and the share of what lies there that the view keeps.
struct PixelReading {
  double distance = 0;
  double opticalDepth = 0;
  double shareKept = 1;
};

// The fog at the camera, as the guide defines its quantities: how far a level ray sees (keeping 5 %), the
// height above the Ground Level from which a level ray sees farther than 1000 units, and the share of the
// sky a ray straight up keeps.
struct FogReadings {
  double levelVisibility = 0;
  double clearAirHeight = 0;
  double skyOverhead = 0;
};

// The answer of a goal: the setting it moves and its new value, the share of the view the look then
// keeps (by the module), and a message when no value gives the look.
struct GoalAnswer {
  bool found = false;
  FogSetting moved = FogSetting::falloff;
  double value = 0;
  double shareKept = 0;
  std::string problem;
};

class Explorer {
public:
  // Opens the module file: RenderError when it cannot.
  explicit Explorer(const std::string &modulePath);

  // Shows the view of an address's fragment; SettingError as explorerView, and the view shown stays.
  void show(const std::string &fragment);
  const ExplorerView &view() const { return view_; }
  // A setting's value in the view: the scene's, or the plug-in's default.
  Vector3 setting(FogSetting setting);

  // Renders the rows firstRow to endRow - 1 with samples per pixel (0: the view's own) as mistbank-render
  // renders them, and gives them as sRGB bytes, four a pixel (the fourth 255), rows from the top.
  const std::vector<std::uint8_t> &renderRows(int firstRow, int endRow, int samples);

  PixelReading pixel(int x, int y);
  FogReadings readings();

  // Objects at distance, seen by a level ray at the camera's height, percentHidden % hidden: moves the
  // Falloff, keeps the Exponent, the Ground Level and the Fog Color.
  GoalAnswer hideAtDistance(double distance, double percentHidden);
  // Things up to height above the floor percentHidden % hidden, seen from the camera where its line of
  // sight meets the floor: sets the Exponent to exponent (a sharp top needs a large one) and moves the
  // Falloff; keeps the Ground Level and the Fog Color.
  GoalAnswer mistUpTo(double height, double percentHidden, double exponent);
  // The sky straight up from the camera keeping percentKept %: moves the Falloff, keeps the Exponent, the
  // Ground Level and the Fog Color.
  GoalAnswer skyOverhead(double percentKept);

  // Where mistUpTo looks: the point at height above the floor, straight above where the camera's line of
  // sight meets the floor (or the point it looks at, when it looks above the floor's horizon).
  Vector3 mistPoint(double height) const;
  // The share of the view kept over the segment from the camera to point, in the view's fog.
  double shareKeptTowards(const Vector3 &point);

private:
  double depth(const HostSession::Ray &ray);
  void setFog(FogSetting setting, double value);
  // The Falloff whose fog gives shareKept(falloff) == target, shareKept rising with the Falloff.
  template <class Share> GoalAnswer findFalloff(double target, Share shareKept);

  FogRender render_;
  Vector3 defaults_[4];  // the plug-in's own values, read before any key was set
  ExplorerView view_;
  Picture picture_;
  std::vector<std::uint8_t> bytes_;
};
