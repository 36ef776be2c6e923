// The fog explorer's model against the renderer and the fog's closed form: an address's view renders the
// bytes mistbank-render renders from the same settings, in slices as in one piece; an address's bad values
// are refused with the renderer's messages; the camera's height and tilt; the readings at a pixel and at
// the camera; and the goals, whose answers must give the look they were asked for.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tools/explorer/explorer.h"
#include "tools/mistbank_render/png_encoding.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;
const double kLn20 = std::log(20.0);

// The fog's depth between heights h0 and h1 above its ground along a ray whose height changes by d per unit
// of distance: the integral of (f·h)^(−e) dh / d, with h1 = ∞ for the sky.
double depthBetween(double f, double e, double h0, double h1, double d) {
  if (std::isinf(h1)) return e > 1 ? std::pow(h0, 1 - e) / (std::pow(f, e) * (e - 1) * d) : kInfinity;
  return (std::pow(h1, 1 - e) - std::pow(h0, 1 - e)) / (std::pow(f, e) * (1 - e) * d);
}

std::vector<std::uint8_t> rgba(const Picture &picture) {
  const std::vector<std::uint8_t> rgb = srgbBytes(picture);
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < rgb.size(); i += 3) out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  return out;
}

// An address's picture against mistbank-render's from the scene file with the same settings on top.
class ExplorerPictures : public testing::TestWithParam<const char *> {};

TEST_P(ExplorerPictures, AreTheRenderersBytesInSlicesAsInOnePiece) {
  const std::string scene = GetParam();
  const std::string address = "width=48&height=27&samples=3&falloff=1.5&color=0.9/0.8/0.7" +
                              (scene == "default" ? std::string() : "&scene=" + scene);
  Explorer explorer(VX_MODULE_FILE);
  explorer.show(address);
  const Scene &shown = explorer.view().scene;
  ASSERT_EQ(shown.width, 48);
  ASSERT_EQ(shown.samples, 3);

  // The renderer's own picture of the scene file with the same settings.
  Scene expected;
  for (const ExplorerScene &known : explorerScenes())
    if (scene == known.name && *known.text) readSceneText(known.text, scene + ".toml", expected);
  expected.width = 48;
  expected.height = 27;
  expected.samples = 3;
  expected.keys(FogSetting::falloff) = {{0.0, {1.5, 0, 0}}};
  expected.keys(FogSetting::color) = {{0.0, {0.9, 0.8, 0.7}}};
  FogRender render(VX_MODULE_FILE);
  render.setFog(expected);
  Picture picture;
  std::atomic<bool> stop{false};
  std::atomic<long long> rows{0};
  ASSERT_TRUE(render.renderFrame(expected, 0, 1, picture, stop, rows));
  const std::vector<std::uint8_t> whole = rgba(picture);

  EXPECT_EQ(explorer.renderRows(0, 27, 0), whole);
  std::vector<std::uint8_t> sliced;
  for (int row = 0; row < 27; row += 5) {
    const std::vector<std::uint8_t> &slice = explorer.renderRows(row, row + 5, 0);
    sliced.insert(sliced.end(), slice.begin(), slice.end());
  }
  EXPECT_EQ(sliced, whole);
  // One sample a pixel, then the view's own again.
  EXPECT_NE(explorer.renderRows(0, 27, 1), whole);
  EXPECT_EQ(explorer.renderRows(0, 27, 0), whole);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ExplorerPictures,
                         testing::Values("default", "hero", "thick-ground-fog", "thin-haze", "valley-mist"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           std::string name;
                           for (const char *c = info.param; *c; ++c)
                             if (*c != '-') name += *c;
                           return name;
                         });

TEST(ExplorerAddress, MissingKeysTakeTheScenesValuesThenThePluginsDefaults) {
  Explorer explorer(VX_MODULE_FILE);
  explorer.show("scene=valley-mist");
  EXPECT_EQ(explorer.setting(FogSetting::falloff)[0], 1.4);
  EXPECT_EQ(explorer.setting(FogSetting::groundLevel)[0], 0.5);
  EXPECT_EQ(explorer.view().scene.width, 960);  // valley-mist.toml's own
  EXPECT_EQ(explorer.view().scene.samples, 16);
  // The plug-in's own defaults: Falloff 2, Exponent 2, white, Ground Level 0.
  explorer.show("exponent=3");
  EXPECT_EQ(explorer.setting(FogSetting::falloff)[0], 2);
  EXPECT_EQ(explorer.setting(FogSetting::exponent)[0], 3);
  EXPECT_EQ(explorer.setting(FogSetting::color), (Vector3{1, 1, 1}));
  EXPECT_EQ(explorer.setting(FogSetting::groundLevel)[0], 0);
  EXPECT_EQ(explorer.view().scene.width, 480);
  EXPECT_TRUE(explorer.view().scene.sun.on);
  explorer.show("sun=off&samples=1");
  EXPECT_FALSE(explorer.view().scene.sun.on);
  EXPECT_EQ(explorer.setting(FogSetting::exponent)[0], 2);
}

struct Refusal {
  const char *address;
  const char *message;
};

// The renderer's own messages where it checks the value, named by the address's key.
const Refusal kRefusals[] = {
    {"samples=0", "samples: must lie between 1 and 256 per pixel"},
    {"samples=257", "samples: must lie between 1 and 256 per pixel"},
    {"width=0", "width: must be a positive number of pixels, got 0"},
    {"height=-3", "height: must be a positive number of pixels, got -3"},
    {"color=1.2/0.5/0.5", "color: each of R, G, B must lie between 0 and 1"},
    {"color=0.5/-0.1/0.5", "color: each of R, G, B must lie between 0 and 1"},
    {"color=0.5/0.5", "color: is R/G/B, three linear numbers such as 0.9/0.93/1; got \"0.5/0.5\""},
    {"falloff=abc", "falloff: \"abc\" is not a number"},
    {"falloff=inf", "falloff: \"inf\" is not a number"},
    {"exponent=", "exponent: \"\" is not a number"},
    {"ground_level=1x", "ground_level: \"1x\" is not a number"},
    {"width=2.5", "width: \"2.5\" is not a whole number"},
    {"width=20000&height=20000", "width: a picture of 20000x20000 pixels is too large"},
    // Then every scene by name, the guide's single pictures' (ExplorerScenes checks them).
    {"scene=nowhere", "scene: \"nowhere\" is none of the explorer's scenes: default, "},
    {"camera_tilt=90", "camera_tilt: must lie between -90 and 90 degrees below level (both excluded), got 90"},
    {"camera_height=nan", "camera_height: \"nan\" is not a number"},
    {"sun=maybe", "sun: must be on or off, got \"maybe\""},
    {"falloff=1&falloff=2", "falloff: is given twice"},
    {"fallof=1", "fallof: is no setting of the explorer; it takes falloff, exponent, color, ground_level, width, "
                 "height, samples, scene, camera_height, camera_tilt and sun"},
    {"falloff", "falloff: needs a value: falloff=..."},
};

class ExplorerRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(ExplorerRefusals, NameTheKeyAndKeepTheViewShown) {
  Explorer explorer(VX_MODULE_FILE);
  explorer.show("falloff=3&width=20&height=10");
  try {
    explorer.show(GetParam().address);
    ADD_FAILURE() << GetParam().address << " was taken";
  } catch (const SettingError &error) {
    const std::string message = error.what(), wanted = GetParam().message;
    EXPECT_EQ(wanted.back() == ' ' ? message.substr(0, wanted.size()) : message, wanted);
  }
  EXPECT_EQ(explorer.setting(FogSetting::falloff)[0], 3);
  EXPECT_EQ(explorer.view().scene.width, 20);
}

INSTANTIATE_TEST_SUITE_P(Address, ExplorerRefusals, testing::ValuesIn(kRefusals));

TEST(ExplorerScenes, AreTheDefaultAndTheGuidesSinglePicturesScenes) {
  std::vector<std::string> names;
  for (const ExplorerScene &scene : explorerScenes()) names.push_back(scene.name);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "default");
  for (const char *name : {"hero", "thick-ground-fog", "thin-haze", "valley-mist"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  // Sheets and strips are no scenes of their own.
  for (const char *name : {"sheet", "animation"})
    EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
  try {
    explorerView("scene=nowhere");
    ADD_FAILURE() << "an unknown scene was taken";
  } catch (const SettingError &error) {
    for (const std::string &name : names) EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << name;
  }
}

TEST(ExplorerCamera, HeightMovesTheLineOfSightAndTiltTurnsIt) {
  const CameraKey camera = Scene().cameraAt(0);
  // The default camera at 3 looks at a point 1.2 lower and 12 ahead.
  EXPECT_NEAR(cameraTilt(camera), std::atan(1.2 / 12) * 180 / kPi, 1e-12);
  const CameraKey higher = cameraAtHeight(camera, 7);
  EXPECT_EQ(higher.position[1], 7);
  EXPECT_NEAR(cameraTilt(higher), cameraTilt(camera), 1e-12);
  for (double tilt : {-30.0, 0.0, 12.5, 60.0, 89.0}) {
    const CameraKey turned = cameraAtTilt(camera, tilt);
    EXPECT_NEAR(cameraTilt(turned), tilt, 1e-9);
    EXPECT_EQ(turned.position, camera.position);
    // Still facing down the depth axis, as the default camera does.
    EXPECT_NEAR(turned.lookAt[0], camera.position[0], 1e-12);
    EXPECT_GT(turned.lookAt[2], camera.position[2]);
  }
  Explorer explorer(VX_MODULE_FILE);
  explorer.show("camera_height=5&camera_tilt=20");
  EXPECT_EQ(explorer.view().scene.cameraAt(0).position[1], 5);
  EXPECT_NEAR(cameraTilt(explorer.view().scene.cameraAt(0)), 20, 1e-9);
}

TEST(ExplorerReadings, AreTheGuidesQuantitiesAtTheCamera) {
  Explorer explorer(VX_MODULE_FILE);
  // The camera at 3, 2.5 above the Ground Level 0.5.
  explorer.show("falloff=1.5&exponent=2.5&ground_level=0.5");
  const FogReadings readings = explorer.readings();
  const double f = 1.5, e = 2.5, h = 2.5;
  // The plug-in takes a level ray as rising by 10^-7 a unit, which thins its fog by some 10^-5 over these
  // distances.
  EXPECT_NEAR(readings.levelVisibility, kLn20 * std::pow(f * h, e), 2e-5 * readings.levelVisibility);
  EXPECT_NEAR(readings.clearAirHeight, std::pow(1000 / kLn20, 1 / e) / f, 2e-5 * readings.clearAirHeight);
  EXPECT_NEAR(readings.skyOverhead, std::exp(-depthBetween(f, e, h, kInfinity, 1)), 1e-9);

  // The centre of a 1×1 picture: the camera looks 60 degrees down at the floor at 1, 2 below it, short of
  // the objects.
  explorer.show("width=1&height=1&falloff=1.5&exponent=2.5&ground_level=0.5&camera_tilt=60");
  const PixelReading floor = explorer.pixel(0, 0);
  const double slope = std::sin(kPi / 3);
  EXPECT_NEAR(floor.distance, 2 / slope, 1e-9);
  EXPECT_NEAR(floor.opticalDepth, depthBetween(f, e, 2.5, 0.5, -slope), 1e-9);
  EXPECT_NEAR(floor.shareKept, std::exp(-floor.opticalDepth), 1e-15);
  explorer.show("width=1&height=1&camera_tilt=-45");
  EXPECT_EQ(explorer.pixel(0, 0).distance, kInfinity);
  EXPECT_NEAR(explorer.pixel(0, 0).opticalDepth, depthBetween(2, 2, 3, kInfinity, std::sqrt(0.5)), 1e-9);
}

// A look an artist states, the goal that gives it, and the closed form's share of the view for the answer.
struct Look {
  const char *name;
  const char *address;
  GoalAnswer (*goal)(Explorer &);
  double shareWanted;
  // The closed form's share kept with the answer's Falloff and the view's other settings.
  double (*share)(Explorer &, double falloff);
};

double cameraHeight(Explorer &explorer) { return explorer.view().scene.cameraAt(0).position[1]; }
double ground(Explorer &explorer) { return explorer.setting(FogSetting::groundLevel)[0]; }
double exponentOf(Explorer &explorer) { return explorer.setting(FogSetting::exponent)[0]; }

double shareTowards(Explorer &explorer, const Vector3 &point, double falloff) {
  const Vector3 camera = explorer.view().scene.cameraAt(0).position;
  const double reach = std::hypot(point[0] - camera[0], point[1] - camera[1], point[2] - camera[2]);
  return std::exp(-depthBetween(falloff, exponentOf(explorer), camera[1] - ground(explorer),
                                point[1] - ground(explorer), (point[1] - camera[1]) / reach));
}

const Look kLooks[] = {
    {"HazeHalfHidingObjects100Away", "",
     [](Explorer &e) { return e.hideAtDistance(100, 50); }, 0.5,
     [](Explorer &e, double f) {
       return std::exp(-100 * std::pow(f * (cameraHeight(e) - ground(e)), -exponentOf(e)));
     }},
    {"KneeHighMorningMist", "",
     [](Explorer &e) { return e.mistUpTo(0.5, 50, 10); }, 0.5,
     [](Explorer &e, double f) { return shareTowards(e, e.mistPoint(0.5), f); }},
    {"FogBankSeenFromAbove", "scene=valley-mist",
     [](Explorer &e) { return e.mistUpTo(2, 80, 10); }, 0.2,
     [](Explorer &e, double f) { return shareTowards(e, e.mistPoint(2), f); }},
    {"SkyOverheadKeeping60Percent", "exponent=1.5",
     [](Explorer &e) { return e.skyOverhead(60); }, 0.6,
     [](Explorer &e, double f) {
       return std::exp(-depthBetween(f, exponentOf(e), cameraHeight(e) - ground(e), kInfinity, 1));
     }},
};

class ExplorerGoals : public testing::TestWithParam<Look> {};

TEST_P(ExplorerGoals, GiveTheLookAskedFor) {
  const Look &look = GetParam();
  Explorer explorer(VX_MODULE_FILE);
  explorer.show(look.address);
  const GoalAnswer answer = look.goal(explorer);
  ASSERT_TRUE(answer.found) << answer.problem;
  EXPECT_EQ(answer.moved, FogSetting::falloff);
  EXPECT_EQ(explorer.setting(FogSetting::falloff)[0], answer.value);
  // Within half a percent of the view, by the module and by the closed form.
  EXPECT_NEAR(answer.shareKept, look.shareWanted, 0.005);
  EXPECT_NEAR(look.share(explorer, answer.value), look.shareWanted, 0.005) << "Falloff " << answer.value;
}

INSTANTIATE_TEST_SUITE_P(Looks, ExplorerGoals, testing::ValuesIn(kLooks),
                         [](const testing::TestParamInfo<Look> &info) { return std::string(info.param.name); });

TEST(ExplorerGoals, SayWhyNoValueGivesTheLook) {
  Explorer explorer(VX_MODULE_FILE);
  explorer.show("exponent=1");
  EXPECT_NE(explorer.skyOverhead(50).problem.find("no sky shows"), std::string::npos);
  explorer.show("ground_level=4");  // over the camera at 3: everything is fog
  const GoalAnswer under = explorer.hideAtDistance(10, 50);
  EXPECT_FALSE(under.found);
  EXPECT_NE(under.problem.find("under the Ground Level"), std::string::npos);
  EXPECT_EQ(explorer.setting(FogSetting::falloff)[0], 2);  // the view's own Falloff stays
  explorer.show("");
  EXPECT_FALSE(explorer.hideAtDistance(10, 100).found);
  EXPECT_FALSE(explorer.hideAtDistance(-1, 50).found);
}

}  // namespace
