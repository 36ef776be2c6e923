// mistbank-render's pictures through the module file: pixels on known rays against the fog's closed form
// composited as the host composites, the same picture from any number of threads, a keyed setting read at
// each frame's time, and the scene file's settings and its errors.

#include <gtest/gtest.h>
#include "tests/scratch_file.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/scene.h"
#include "tools/mistbank_render/world.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

Picture renderFrame(const Scene &scene, int threads, int frame = 0) {
  FogRender render(VX_MODULE_FILE);
  render.setFog(scene);
  Picture picture;
  std::atomic<bool> stop{false};
  std::atomic<long long> rows{0};
  EXPECT_TRUE(render.renderFrame(scene, frame, threads, picture, stop, rows));
  EXPECT_EQ(rows.load(), scene.height);
  render.finish();
  return picture;
}

// The fog's depth between heights h0 and h1 above its ground along a ray whose height changes by d per unit
// of distance: ∫ (f·h)^(−e) dh / d, with h1 = ∞ for the sky.
double depthBetween(double f, double e, double h0, double h1, double d) {
  if (std::isinf(h1)) return std::pow(h0, 1 - e) / (std::pow(f, e) * (e - 1) * d);
  return (std::pow(h1, 1 - e) - std::pow(h0, 1 - e)) / (std::pow(f, e) * (1 - e) * d);
}

struct KnownRay {
  const char *name;
  Vector3 camera, lookAt;
  double falloff, exponent, groundLevel;
  // What the ray meets, and the heights above the fog's ground it runs between: far is ∞ for the sky; a
  // negative near height puts the camera under the fog's ground, where all is fog.
  bool meetsFloor;
};

const Vector3 kFogColor{0.8, 0.9, 1.0};

class KnownRays : public ::testing::TestWithParam<KnownRay> {};

TEST_P(KnownRays, PixelIsTheBackgroundSeenThroughTheFogsDepth) {
  const KnownRay &ray = GetParam();
  Scene scene;
  scene.width = scene.height = 1; // the one pixel's ray is the camera's axis
  scene.objects.clear();
  scene.camera = {{0.0, ray.camera, ray.lookAt}};
  scene.keys(FogSetting::falloff) = {{0.0, {ray.falloff, 0, 0}}};
  scene.keys(FogSetting::exponent) = {{0.0, {ray.exponent, 0, 0}}};
  scene.keys(FogSetting::color) = {{0.0, kFogColor}};
  scene.keys(FogSetting::groundLevel) = {{0.0, {ray.groundLevel, 0, 0}}};
  const Vector3 pixel = renderFrame(scene, 1).pixel(0, 0);

  Vector3 direction;
  double length = 0;
  for (int i = 0; i < 3; ++i) length += (ray.lookAt[i] - ray.camera[i]) * (ray.lookAt[i] - ray.camera[i]);
  for (int i = 0; i < 3; ++i) direction[i] = (ray.lookAt[i] - ray.camera[i]) / std::sqrt(length);
  const double h0 = ray.camera[1] - ray.groundLevel;
  Vector3 background;
  double opacity;
  if (h0 < 0) {
    opacity = 1; // the module's ground segment: the fog colour alone
    background = {};
  } else if (ray.meetsFloor) {
    const double distance = (scene.floorHeight - ray.camera[1]) / direction[1];
    background = World(scene).floorColor(ray.camera[0] + direction[0] * distance,
                                         ray.camera[2] + direction[2] * distance);
    opacity = 1 - std::exp(-depthBetween(ray.falloff, ray.exponent, h0, scene.floorHeight - ray.groundLevel,
                                         direction[1]));
  } else {
    background = World::skyColor(direction);
    // A level ray is integrated as rising by 1e-7 per unit of distance.
    const double d = std::fabs(direction[1]) < 1e-7 ? 1e-7 : direction[1];
    opacity = 1 - std::exp(-depthBetween(ray.falloff, ray.exponent, h0, kInfinity, d));
  }
  for (int c = 0; c < 3; ++c) {
    const double expected = background[c] * (1 - opacity) + kFogColor[c] * opacity;
    EXPECT_NEAR(pixel[c], expected, 1e-12 + 1e-9 * expected) << "channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rays, KnownRays,
    ::testing::Values(
        // Down onto the middle of a tile from 3 above the floor, the fog's ground 0.5 below it.
        KnownRay{"StraightDown", {0.5, 3, 0.5}, {0.5, 0, 0.5}, 2, 2, -0.5, true},
        KnownRay{"StraightDownShallowFog", {0.5, 1.5, 0.5}, {0.5, 0, 0.5}, 0.5, 1.5, -1, true},
        // Slanting down to the floor, with an exponent below 1 and one above.
        KnownRay{"ToTheFloor", {0.3, 2, -4}, {2.1, 0, 3}, 2, 2, -0.25, true},
        KnownRay{"ToTheFloorThinFog", {0.3, 2, -4}, {2.1, 0, 3}, 6, 0.5, -0.25, true},
        // Into the sky: level (wholly fogged), and rising at 45 degrees through a finite depth.
        KnownRay{"LevelIntoTheSky", {0, 2, 0}, {0, 2, 10}, 2, 2, 0, false},
        KnownRay{"RisingIntoTheSky", {0, 1, 0}, {0, 2, 1}, 2, 2, -0.5, false},
        KnownRay{"RisingSteeplyThinFog", {0, 1, 0}, {0.2, 3, 0.7}, 8, 3, 0, false},
        // A camera under the fog's ground sees nothing but fog.
        KnownRay{"CameraBelowTheGround", {0, 0.5, 0}, {0, 2, 10}, 2, 2, 1, false}),
    [](const ::testing::TestParamInfo<KnownRay> &info) { return std::string(info.param.name); });

// A scene with everything in it: floor, objects, sky, fog at its defaults but the ground.
Scene smallScene() {
  Scene scene;
  scene.width = 96;
  scene.height = 54;
  scene.keys(FogSetting::groundLevel) = {{0.0, {-0.4, 0, 0}}};
  return scene;
}

TEST(MistbankRender, ThePictureIsTheSameForAnyNumberOfThreads) {
  const Scene scene = smallScene();
  const Picture one = renderFrame(scene, 1);
  for (int threads : {2, 8}) {
    const Picture many = renderFrame(scene, threads);
    EXPECT_TRUE(many.rgb == one.rgb) << threads << " threads";
  }
}

TEST(MistbankRender, EachFrameReadsTheKeyedSettingsAtItsTime) {
  // Falloff keyed 2 at time 0 to 6 at time 1: frame 12 at 24 frames a second is time 0.5, falloff 4.
  Scene keyed = smallScene();
  keyed.keys(FogSetting::falloff) = {{0.0, {2, 0, 0}}, {1.0, {6, 0, 0}}};
  Scene constant = smallScene();
  constant.keys(FogSetting::falloff) = {{0.0, {4, 0, 0}}};
  const Picture middle = renderFrame(keyed, 1, 12);
  EXPECT_TRUE(middle.rgb == renderFrame(constant, 1).rgb);
  EXPECT_FALSE(middle.rgb == renderFrame(keyed, 1, 0).rgb);
}

TEST(MistbankRender, StoppedRenderReportsItAndCountsNoMoreRows) {
  FogRender render(VX_MODULE_FILE);
  Picture picture;
  std::atomic<bool> stop{true};
  std::atomic<long long> rows{0};
  EXPECT_FALSE(render.renderFrame(smallScene(), 0, 4, picture, stop, rows));
  EXPECT_EQ(rows.load(), 0);
  render.finish();
}

TEST(MistbankRender, ForeignOrMissingModuleFileIsBadInput) {
  try {
    FogRender render("no-such-module.p");
    FAIL() << "opened a missing module file";
  } catch (const RenderError &error) {
    EXPECT_EQ(error.exitCode(), RenderError::kBadInput);
    EXPECT_NE(std::string(error.what()).find("no-such-module.p"), std::string::npos) << error.what();
  }
}

// ---- Scene files ----

std::string writeScene(const std::string &name, const std::string &text) {
  const std::string path = scratchPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(SceneFile, KeyedSettingsCameraPathAndObjects) {
  const std::string path = writeScene("full_scene.toml", R"(
width = 64
height = 36
fps = 25
frames = [0, 50]
[camera]
fov = 30
keys = [ { time = 0, position = [0, 1, -5], look_at = [0, 1, 0] },
         { time = 2, position = [4, 3, -5], look_at = [0, 1, 0] } ]
[fog]
falloff = [ { time = 0, value = 2 }, { time = 2, value = 8.5 } ]
exponent = 1.5
color = [0.9, 0.8, 0.7]
[ground]
height = 0.25
[[objects]]
shape = "box"
at = [1, 2]
size = [1, 2, 3]
)");
  Scene scene;
  loadSceneFile(path, scene);
  EXPECT_EQ(scene.width, 64);
  EXPECT_EQ(scene.lastFrame, 50);
  EXPECT_EQ(scene.framesPerSecond, 25);
  ASSERT_EQ(scene.keys(FogSetting::falloff).size(), 2u);
  EXPECT_EQ(scene.keys(FogSetting::falloff)[1].time, 2);
  EXPECT_EQ(scene.keys(FogSetting::falloff)[1].value[0], 8.5);
  EXPECT_EQ(scene.keys(FogSetting::color)[0].value, (Vector3{0.9, 0.8, 0.7}));
  EXPECT_TRUE(scene.keys(FogSetting::groundLevel).empty()); // the module's default stays
  EXPECT_EQ(scene.floorHeight, 0.25);
  ASSERT_EQ(scene.objects.size(), 1u);
  EXPECT_EQ(scene.objects[0].shape, Shape::box);
  // Halfway along the camera path.
  EXPECT_EQ(scene.cameraAt(1.0).position, (Vector3{2, 2, -5}));
  EXPECT_EQ(scene.cameraAt(9.0).position, (Vector3{4, 3, -5}));
  EXPECT_NO_THROW(scene.check());
}

struct BadScene {
  const char *name;
  const char *text;
  const char *setting;     // what the error names first
  const char *problem = ""; // and what it says beside
};

class BadScenes : public ::testing::TestWithParam<BadScene> {};

TEST_P(BadScenes, ErrorNamesTheSetting) {
  const BadScene &bad = GetParam();
  const std::string path = writeScene(std::string(bad.name) + ".toml", bad.text);
  try {
    Scene scene;
    loadSceneFile(path, scene);
    scene.check();
    FAIL() << "accepted";
  } catch (const SettingError &error) {
    EXPECT_EQ(error.setting().rfind(bad.setting, 0), 0u) << error.what();
    EXPECT_NE(std::string(error.what()).find(bad.problem), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, BadScenes,
    ::testing::Values(BadScene{"Malformed", "width = = 3\n", "scene file"},
                      BadScene{"UnknownSetting", "[fog]\nfalof = 2\n", "fog.falof"},
                      BadScene{"UnknownTable", "[lights]\n", "lights"},
                      BadScene{"NegativeSize", "width = -480\n", "width"},
                      BadScene{"SizeNotANumber", "height = \"tall\"\n", "height"},
                      BadScene{"ColorOfTwo", "[fog]\ncolor = [1, 1]\n", "fog.color"},
                      BadScene{"KeysOutOfOrder",
                               "[fog]\nexponent = [{time = 1, value = 2}, {time = 0, value = 3}]\n", "fog.exponent"},
                      BadScene{"KeyWithoutValue", "[fog]\nexponent = [{time = 1}]\n", "fog.exponent"},
                      BadScene{"CameraAtItsTarget", "[camera]\nposition = [1, 1, 1]\nlook_at = [1, 1, 1]\n", "camera"},
                      BadScene{"UnknownShape", "[[objects]]\nshape = \"cone\"\nat = [0, 0]\n", "objects.shape"},
                      BadScene{"LastFrameFirst", "frames = [10, 2]\n", "frames"},
                      // Texts the TOML reader (toml++ 3.3) mishandled, reaching a broken assumption or
                      // __builtin_unreachable: each is refused with the line it is on.
                      BadScene{"HeaderStartingWithADot", "[.a]\n", "scene file", "line 1: a table header"},
                      BadScene{"KeyFollowedByUFEFE", "a\xEF\xBB\xBE = 1\n", "scene file",
                               "line 1: the character U+FEFE"},
                      BadScene{"AccentAfterAValue", "[fog]\nfalloff = 2\xC3\xA9\n", "scene file",
                               "line 2: the character U+00E9"},
                      BadScene{"QuoteInsideANumber", "fps = 2'\xC3\xA9'\n", "scene file", "U+00E9"},
                      BadScene{"AccentAfterALineEndingBackslash", "a = \"\"\"x\\\n  \xC3\xA9\"\"\"\n", "scene file",
                               "line 2: the character U+00E9 follows a backslash"},
                      BadScene{"NotUtf8", "# caf\xE9\n", "scene file", "line 1: not UTF-8 text (byte 0xE9)"},
                      // What no check before it finds: the reader's own assumption, checked.
                      BadScene{"DateBeforeAColon", "fps = 1979-05-27T:\n", "scene file",
                               "malformed: the TOML reader met text it assumed impossible"}),
    [](const ::testing::TestParamInfo<BadScene> &info) { return std::string(info.param.name); });

TEST(SceneFile, MissingFileIsNamed) {
  Scene scene;
  EXPECT_THROW(loadSceneFile(::testing::TempDir() + "no_such_scene.toml", scene), SettingError);
}

} // namespace
