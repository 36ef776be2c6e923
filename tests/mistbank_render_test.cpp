// mistbank-render's pictures through the module file: pixels on known rays against the fog's closed form
// composited as the host composites, with the sun dimmed by the fog on its way down; the same anti-aliased
// picture from any number of threads; a keyed setting read at each frame's time; the sample pattern, the
// terrain, the shadows, the sRGB encoding and its chunk, the labels; and the scene file's settings and
// its errors.

#include <gtest/gtest.h>
#include "tests/scratch_file.h"
#include "tests/target_limits.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/label_font.h"
#include "tools/mistbank_render/labelled_sheet.h"
#include "tools/mistbank_render/lighting.h"
#include "tools/mistbank_render/picture_file.h"
#include "tools/mistbank_render/pixel_samples.h"
#include "tools/mistbank_render/png_encoding.h"
#include "tools/mistbank_render/scene.h"
#include "tools/mistbank_render/terrain.h"
#include "tools/mistbank_render/world.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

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
  // Up to the sky the depth is finite only for an exponent above 1.
  if (std::isinf(h1)) return e > 1 ? std::pow(h0, 1 - e) / (std::pow(f, e) * (e - 1) * d) : kInfinity;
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
  scene.width = scene.height = 1; // the one pixel's one sample is the camera's axis
  scene.samples = 1;
  scene.floorHeight = 0;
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
    // The sun reaches the floor through the fog between the floor and the sky; its ray leaves 1e-6 above
    // the floor.
    const Vector3 toSun = sunDirection(scene.sun);
    const double sunLight = std::exp(
        -depthBetween(ray.falloff, ray.exponent, scene.floorHeight + 1e-6 - ray.groundLevel, kInfinity, toSun[1]));
    const Vector3 albedo = World(scene).floorColor(ray.camera[0] + direction[0] * distance,
                                                   ray.camera[2] + direction[2] * distance);
    background = shadeSurface(albedo, {0, 1, 0}, scene.sun, sunLight);
    opacity = 1 - std::exp(-depthBetween(ray.falloff, ray.exponent, h0, scene.floorHeight - ray.groundLevel,
                                         direction[1]));
  } else {
    background = skyColor(direction);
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

// A scene with everything in it: floor, a hill, objects, sky, sun and shadows, fog at its defaults but the
// ground, 16 samples a pixel.
Scene smallScene() {
  Scene scene;
  scene.width = 96;
  scene.height = 54;
  scene.hills = {{{6.0, 14.0}, {10.0, 2.5, 10.0}}};
  scene.keys(FogSetting::groundLevel) = {{0.0, {0.4, 0, 0}}};
  return scene;
}

TEST(MistbankRender, TheAntiAliasedPictureIsTheSameForAnyNumberOfThreads) {
  VX_SKIP_WITHOUT_THREADS();
  const Scene scene = smallScene();
  ASSERT_GT(scene.samples, 1);
  const Picture one = renderFrame(scene, 1);
  for (int threads : {2, 8}) {
    const Picture many = renderFrame(scene, threads);
    EXPECT_TRUE(many.rgb == one.rgb) << threads << " threads";
  }
}

TEST(MistbankRender, AntiAliasingSmoothsEdgesAndEachSampleIsASegment) {
  Scene sharp = smallScene();
  sharp.samples = 1;
  Scene smooth = smallScene();
  FogRender render(VX_MODULE_FILE);
  render.setFog(smooth);
  Picture picture;
  std::atomic<bool> stop{false};
  std::atomic<long long> rows{0};
  const int threads = kTestsHaveThreads ? 2 : 1;
  render.renderFrame(sharp, 0, threads, picture, stop, rows);
  const long long sharpSegments = render.segments();
  // A step between two neighbours in a row: an edge. Averaging samples across it leaves values between.
  const auto steps = [](const Picture &p) {
    int count = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 1; x < p.width; ++x)
        if (std::fabs(p.pixel(x, y)[0] - p.pixel(x - 1, y)[0]) > 0.08) ++count;
    return count;
  };
  const int sharpSteps = steps(picture);
  render.renderFrame(smooth, 0, threads, picture, stop, rows);
  // Each sample is a camera segment, and a lit one a segment towards the sun besides.
  const long long smoothSegments = render.segments() - sharpSegments;
  EXPECT_GE(smoothSegments, 16LL * smooth.width * smooth.height);
  EXPECT_LE(smoothSegments, 2 * 16LL * smooth.width * smooth.height);
  EXPECT_GT(smoothSegments, 12 * sharpSegments);
  EXPECT_LT(steps(picture), sharpSteps);
  render.finish();
}

TEST(PixelSamples, SamplesCoverThePixelEvenlyAndDifferFromPixelToPixel) {
  const PixelSamples one(1);
  EXPECT_EQ(one.offset(7, 3, 0), (std::array<double, 2>{0.5, 0.5}));
  for (int count : {4, 16, 64}) {
    const PixelSamples samples(count);
    for (int pixel = 0; pixel < 50; ++pixel) {
      // Each quarter of the pixel gets a quarter of its samples, within the sequence's discrepancy.
      int quarters[4] = {};
      for (int i = 0; i < count; ++i) {
        const std::array<double, 2> o = samples.offset(pixel, 2 * pixel, i);
        ASSERT_TRUE(o[0] >= 0 && o[0] < 1 && o[1] >= 0 && o[1] < 1);
        ++quarters[(o[0] >= 0.5) + 2 * (o[1] >= 0.5)];
      }
      for (int quarter : quarters) EXPECT_NEAR(quarter, count / 4.0, count / 8.0 + 1) << count << " samples";
    }
    EXPECT_NE(samples.offset(0, 0, 0), samples.offset(1, 0, 0));
    EXPECT_NE(samples.offset(0, 0, 0), samples.offset(0, 1, 0));
  }
}

TEST(Terrain, HillsRiseFromTheFloorAndRaysMeetTheirTops) {
  const Terrain terrain(1.0, {{{0.0, 0.0}, {10.0, 2.0, 6.0}}});
  EXPECT_DOUBLE_EQ(terrain.heightAt(0, 0), 3.0);
  EXPECT_DOUBLE_EQ(terrain.heightAt(5.0, 0), 1.0); // the footprint's edge
  EXPECT_DOUBLE_EQ(terrain.heightAt(0, 3.0), 1.0);
  EXPECT_DOUBLE_EQ(terrain.heightAt(20, 20), 1.0);
  const double halfway = terrain.heightAt(2.5, 0);
  EXPECT_GT(halfway, 1.0);
  EXPECT_LT(halfway, 3.0);
  TerrainHit hit{};
  ASSERT_TRUE(terrain.hitHills({0, 10, 0}, {0, -1, 0}, 1e-9, kInfinity, hit));
  EXPECT_NEAR(hit.distance, 7.0, 1e-12);
  EXPECT_NEAR(hit.normal[1], 1.0, 1e-12);
  ASSERT_TRUE(terrain.hitHills({2.5, 10, 0}, {0, -1, 0}, 1e-9, kInfinity, hit));
  EXPECT_NEAR(hit.distance, 10 - halfway, 1e-12);
  EXPECT_GT(hit.normal[0], 0.0) << "the slope faces away from the hill's centre";
  // Beside the hill, and through its buried part from below the floor, a ray meets no hill.
  EXPECT_FALSE(terrain.hitHills({6, 10, 0}, {0, -1, 0}, 1e-9, kInfinity, hit));
  EXPECT_FALSE(terrain.hitHills({0, -5, 0}, {0, 1, 0}, 1e-9, 5.5, hit));
}

struct SunRay {
  const char *name;
  Vector3 point, toSun;
  bool shadowed;
};

class Shadows : public ::testing::TestWithParam<SunRay> {};

TEST_P(Shadows, ObjectsAndHillsShadeTheFloor) {
  Scene scene;
  scene.floorHeight = 0;
  scene.objects = {{Shape::sphere, {0, 0}, 1.0, {}, {0.5, 0.5, 0.5}}, {Shape::box, {5, 0}, 0, {2, 2, 2}, {0.5, 0.5, 0.5}}};
  scene.hills = {{{0.0, 20.0}, {10.0, 3.0, 10.0}}};
  const World world(scene);
  EXPECT_EQ(world.shadowed(GetParam().point, GetParam().toSun), GetParam().shadowed);
}

INSTANTIATE_TEST_SUITE_P(
    Floor, Shadows,
    ::testing::Values(SunRay{"UnderTheSphere", {0, 1e-6, 0}, {0, 1, 0}, true},
                      SunRay{"BesideTheSphere", {1.5, 1e-6, 0}, {0, 1, 0}, false},
                      SunRay{"SlantingPastTheSphere", {-2, 1e-6, 0}, {-0.6, 0.8, 0}, false},
                      SunRay{"SlantingThroughTheSphere", {-1.5, 1e-6, 0}, {0.6, 0.8, 0}, true},
                      SunRay{"SlantingThroughTheBox", {3, 1e-6, 0}, {0.6, 0.8, 0}, true},
                      SunRay{"BehindTheHill", {0, 1e-6, 12}, {0, 0.3, 0.954}, true},
                      SunRay{"OnTheHillsTop", {0, 3 + 1e-6, 20}, {0, 0.3, 0.954}, false}),
    [](const ::testing::TestParamInfo<SunRay> &info) { return std::string(info.param.name); });

TEST(Lighting, TheSunAddsToTheSkyOnFacesTurnedToIt) {
  const Sun sun;
  const Vector3 albedo{0.5, 0.5, 0.5}, up{0, 1, 0};
  const Vector3 shade = shadeSurface(albedo, up, sun, 0.0), lit = shadeSurface(albedo, up, sun, 1.0);
  const Vector3 half = shadeSurface(albedo, up, sun, 0.5);
  for (int c = 0; c < 3; ++c) {
    EXPECT_GT(shade[c], 0.0) << "the sky lights what the sun does not";
    EXPECT_GT(lit[c], 2 * shade[c]) << "a shadow is clearly darker than sunlight";
    EXPECT_NEAR(half[c], (shade[c] + lit[c]) / 2, 1e-15) << "the sun's share scales its light";
  }
  Sun off = sun;
  off.on = false;
  EXPECT_EQ(shadeSurface(albedo, up, off, 1.0), shade);
  // A face turned from the sun gets the sky alone.
  const Vector3 away = sunDirection(sun);
  EXPECT_EQ(shadeSurface(albedo, {-away[0], -away[1], -away[2]}, sun, 1.0),
            shadeSurface(albedo, {-away[0], -away[1], -away[2]}, sun, 0.0));
}

// sRGB's encoding as its definition gives it, through the C library's pow.
double srgbEncoded(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

TEST(PngEncoding, LevelsAreTheNearestSrgbLevels) {
  EXPECT_EQ(srgbLevel(0.0), 0);
  EXPECT_EQ(srgbLevel(-1.0), 0);
  EXPECT_EQ(srgbLevel(std::nan("")), 0);
  EXPECT_EQ(srgbLevel(1.0), 255);
  EXPECT_EQ(srgbLevel(7.0), 255);
  EXPECT_EQ(srgbLevel(0.5), 188); // 0.7354 encoded
  EXPECT_EQ(srgbLevel(0.18), 118); // middle grey: 0.4614 encoded
  for (int i = 0; i <= 20000; ++i) {
    const double linear = i / 20000.0, exact = srgbEncoded(linear) * 255;
    if (std::fabs(exact - std::floor(exact) - 0.5) < 1e-6) continue; // on a boundary either level is right
    EXPECT_EQ(srgbLevel(linear), static_cast<int>(std::floor(exact + 0.5))) << linear;
  }
}

// CRC-32 of PNG chunks (ISO 3309), bit by bit.
std::uint32_t crc32(const std::uint8_t *data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(PngEncoding, TheFileSaysItIsSrgbRightAfterItsHeader) {
  Picture picture;
  picture.width = 3;
  picture.height = 2;
  picture.rgb = {0, 0.5, 1, 0.2, 0.2, 0.2, 1, 1, 1, 0, 0, 0, 0.01, 0.02, 0.03, 0.9, 0.1, 0.1};
  const std::vector<std::uint8_t> png = encodePng(picture);
  ASSERT_GT(png.size(), 60u);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
  // Chunks: length (4 bytes, big-endian), type, data, CRC of type and data.
  const auto chunkAt = [&](std::size_t at) { return std::string(png.begin() + at + 4, png.begin() + at + 8); };
  EXPECT_EQ(chunkAt(8), "IHDR");
  ASSERT_EQ(chunkAt(33), "sRGB");
  EXPECT_EQ(png[33 + 3], 1) << "one byte of data";
  EXPECT_EQ(png[33 + 8], 0) << "perceptual intent";
  const std::uint32_t crc = crc32(&png[33 + 4], 5);
  EXPECT_EQ(png[42], crc >> 24);
  EXPECT_EQ(png[43], (crc >> 16) & 0xFF);
  EXPECT_EQ(png[44], (crc >> 8) & 0xFF);
  EXPECT_EQ(png[45], crc & 0xFF);
  EXPECT_EQ(chunkAt(46), "IDAT");
}

TEST(PngEncoding, TheLinearFileHoldsTheValuesInSixteenBits) {
  Picture picture;
  picture.width = 2;
  picture.height = 2;
  picture.rgb = {0, 0.5, 1, 0.18, 0.0031, 2.0, -0.5, std::nan(""), 0.999999, 1e-6, 0.25, 0.75};
  const std::vector<std::uint8_t> png = encodePng(picture, PngEncoding::linear16);
  ASSERT_GT(png.size(), 57u);
  const auto chunkAt = [&](std::size_t at) { return std::string(png.begin() + at + 4, png.begin() + at + 8); };
  ASSERT_EQ(chunkAt(8), "IHDR");
  EXPECT_EQ(png[8 + 8 + 8], 16) << "bit depth";
  EXPECT_EQ(png[8 + 8 + 9], 2) << "RGB";
  ASSERT_EQ(chunkAt(33), "gAMA");
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin() + 41, png.begin() + 45), (std::vector<std::uint8_t>{0, 1, 0x86, 0xA0}))
      << "gamma 1: 100000";
  EXPECT_EQ(crc32(&png[33 + 4], 8), static_cast<std::uint32_t>(png[45] << 24 | png[46] << 16 | png[47] << 8 | png[48]));
  // Read back by stb_image's decoder, another implementation than the writer's.
  int width = 0, height = 0, channels = 0;
  stbi_us *read = stbi_load_16_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 3);
  ASSERT_NE(read, nullptr) << stbi_failure_reason();
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  const int expected[] = {0, 32768, 65535, 11796, 203, 65535, 0, 0, 65535, 0, 16384, 49151};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(read[i], expected[i]) << "sample " << i;
  stbi_image_free(read);
}

Picture flatCell(int width, int height, double value) {
  Picture cell;
  cell.width = width;
  cell.height = height;
  cell.rgb.assign(3 * static_cast<std::size_t>(width) * height, value);
  return cell;
}

TEST(Labels, ALabelWritesLettersInABandAtTheFootOfTheCell) {
  const Picture plain = flatCell(320, 180, 0.6);
  Picture blank = plain, labelled = plain;
  labelCell(blank, "");
  labelCell(labelled, "Falloff 0.5 · Exponent 2");
  int letters = 0, outside = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool differs = labelled.pixel(x, y) != blank.pixel(x, y);
      if (differs) ++letters;
      if (differs && y < 150) ++outside;
    }
  EXPECT_GT(letters, 300) << "the text leaves its letters";
  EXPECT_EQ(outside, 0) << "nothing drawn above the band";
  EXPECT_NE(blank.pixel(5, 175), plain.pixel(5, 175)) << "the band darkens the picture under the text";
  EXPECT_EQ(blank.pixel(5, 100), plain.pixel(5, 100));
  // Different words, different pixels; a longer text is wider.
  Picture other = plain;
  labelCell(other, "Falloff 0.6 · Exponent 2");
  EXPECT_FALSE(other.rgb == labelled.rgb);
  const LabelFont &font = LabelFont::instance();
  EXPECT_GT(font.width("Falloff 0.5", 14), font.width("Falloff", 14));
  EXPECT_NEAR(font.width("Falloff", 28), 2 * font.width("Falloff", 14), 1.0);
}

TEST(Labels, ASheetHasRoomForItsTitlesAndShowsThem) {
  const std::vector<Picture> cells(6, flatCell(64, 36, 0.5));
  const Picture grid = contactSheet(cells, 3, 2);
  const Picture untitled = labelledSheet(cells, 3, 2, {"", "", ""});
  const Picture titled = labelledSheet(cells, 3, 2, {"Falloff \u2192", "Exponent 2", "Exponent \u2193"});
  ASSERT_GT(titled.width, grid.width) << "room beside the rows for their title";
  ASSERT_GT(titled.height, grid.height) << "room above the columns for theirs";
  const int left = titled.width - grid.width, top = titled.height - grid.height;
  const auto varies = [](const Picture &p, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (p.pixel(x, y) != p.pixel(x0, y0)) return true;
    return false;
  };
  EXPECT_TRUE(varies(titled, left, 0, titled.width, top)) << "the columns' title";
  EXPECT_TRUE(varies(titled, 0, top, left, titled.height)) << "the rows' title";
  EXPECT_FALSE(varies(untitled, 0, 0, untitled.width, untitled.height - grid.height)) << "no title, no letters";
  // The grid stands unchanged below and beside the titles.
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) ASSERT_EQ(titled.pixel(left + x, top + y), grid.pixel(x, y));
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
samples = 4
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
[[hills]]
at = [-8, 20]
size = [12, 3, 40]
[sun]
on = false
direction = [0.2, 0.9, 0.1]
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
  EXPECT_EQ(scene.samples, 4);
  ASSERT_EQ(scene.hills.size(), 1u);
  EXPECT_EQ(scene.hills[0].size, (Vector3{12, 3, 40}));
  EXPECT_FALSE(scene.sun.on);
  EXPECT_EQ(scene.sun.direction, (Vector3{0.2, 0.9, 0.1}));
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
                      BadScene{"NoSamples", "samples = 0\n", "samples"},
                      BadScene{"FogBrighterThanWhite", "[fog]\ncolor = [1.2, 1, 1]\n", "fog.color"},
                      BadScene{"FlatHill", "[[hills]]\nat = [0, 0]\nsize = [4, 0, 4]\n", "hills"},
                      BadScene{"HillWithoutPlace", "[[hills]]\nsize = [4, 1, 4]\n", "hills.at"},
                      BadScene{"SunBelowTheHorizon", "[sun]\ndirection = [0, -1, 0]\n", "sun.direction"},
                      BadScene{"SunOnIsNoSwitch", "[sun]\non = 1\n", "sun.on"},
                      BadScene{"UnknownSunSetting", "[sun]\nangle = 30\n", "sun.angle"},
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
