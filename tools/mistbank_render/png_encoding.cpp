#include "tools/mistbank_render/png_encoding.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace {

// y with y⁵ = x for x in (0, 1], by Newton's steps from 1: the same steps on every target, so the same
// bits, unlike a C library's pow.
double fifthRoot(double x) {
  double y = 1;
  for (int i = 0; i < 60; ++i) {
    const double y2 = y * y, y4 = y2 * y2;
    y -= (y4 * y - x) / (5 * y4);
  }
  return y;
}

// sRGB's decoding: the linear value of an encoded one in [0, 1]. x^2.4 = x² · (x^(1/5))².
double srgbToLinear(double encoded) {
  if (encoded <= 0.04045) return encoded / 12.92;
  const double x = (encoded + 0.055) / 1.055, root = fifthRoot(x);
  return x * x * root * root;
}

// The linear values halfway, in encoded terms, between one level and the next.
const std::array<double, 255> &levelBoundaries() {
  static const std::array<double, 255> boundaries = [] {
    std::array<double, 255> b{};
    for (int k = 0; k < 255; ++k) b[k] = srgbToLinear((k + 0.5) / 255);
    return b;
  }();
  return boundaries;
}

// The sRGB chunk after the signature (8 bytes) and the header chunk (25 bytes): length 1, "sRGB",
// rendering intent 0 (perceptual), and the CRC-32 of type and data.
constexpr std::size_t kAfterHeader = 33;
constexpr std::uint8_t kSrgbChunk[] = {0, 0, 0, 1, 's', 'R', 'G', 'B', 0, 0xAE, 0xCE, 0x1C, 0xE9};

} // namespace

std::uint8_t srgbLevel(double linear) {
  const std::array<double, 255> &b = levelBoundaries();
  // Not a number is dark, as below 0.
  if (!(linear > 0)) return 0;
  return static_cast<std::uint8_t>(std::upper_bound(b.begin(), b.end(), linear) - b.begin());
}

std::vector<std::uint8_t> srgbBytes(const Picture &picture) {
  std::vector<std::uint8_t> bytes(picture.rgb.size());
  std::transform(picture.rgb.begin(), picture.rgb.end(), bytes.begin(), srgbLevel);
  return bytes;
}

std::vector<std::uint8_t> encodePng(const Picture &picture) {
  const std::vector<std::uint8_t> pixels = srgbBytes(picture);
  int length = 0;
  unsigned char *png =
      stbi_write_png_to_mem(pixels.data(), picture.width * 3, picture.width, picture.height, 3, &length);
  std::vector<std::uint8_t> file;
  if (!png || length < static_cast<int>(kAfterHeader)) {
    std::free(png);
    return file;
  }
  file.reserve(static_cast<std::size_t>(length) + sizeof kSrgbChunk);
  file.insert(file.end(), png, png + kAfterHeader);
  file.insert(file.end(), std::begin(kSrgbChunk), std::end(kSrgbChunk));
  file.insert(file.end(), png + kAfterHeader, png + length);
  std::free(png);
  return file;
}
