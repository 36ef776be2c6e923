#include "tools/mistbank_render/png_encoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// stb's encoder asserts that its allocations succeed; here a failed one throws, which the writer passes on.
void *allocateForPng(std::size_t size) {
  void *memory = std::malloc(size);
  if (!memory) throw std::bad_alloc();
  return memory;
}
void *reallocateForPng(void *old, std::size_t size) {
  void *memory = std::realloc(old, size);
  if (!memory) throw std::bad_alloc();
  return memory;
}

} // namespace

#define STBIW_MALLOC(size) allocateForPng(size)
#define STBIW_REALLOC(old, size) reallocateForPng(old, size)
#define STBIW_FREE(memory) std::free(memory)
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

namespace {

void appendWord(std::vector<std::uint8_t> &out, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

// A chunk: its length, type and data, and the CRC of type and data.
void appendChunk(std::vector<std::uint8_t> &out, const char *type, const std::vector<std::uint8_t> &data) {
  appendWord(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  appendWord(out, stbiw__crc32(&out[start], static_cast<int>(out.size() - start)));
}

std::vector<std::uint8_t> encodeLinear16(const Picture &picture) {
  // Each row: filter type 0 (none), then big-endian samples; values clamped to [0, 1], not a number is 0.
  const std::size_t rowBytes = 1 + 6 * static_cast<std::size_t>(picture.width);
  std::vector<std::uint8_t> rows(rowBytes * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    std::uint8_t *row = &rows[y * rowBytes];
    row[0] = 0;
    for (int i = 0; i < 3 * picture.width; ++i) {
      const double v = picture.rgb[3 * static_cast<std::size_t>(y) * picture.width + i];
      const auto level = static_cast<std::uint16_t>(v >= 1 ? 65535 : v > 0 ? std::floor(v * 65535 + 0.5) : 0);
      row[1 + 2 * i] = static_cast<std::uint8_t>(level >> 8);
      row[2 + 2 * i] = static_cast<std::uint8_t>(level & 0xFF);
    }
  }
  int length = 0;
  unsigned char *deflated = stbi_zlib_compress(rows.data(), static_cast<int>(rows.size()), &length, 8);
  std::vector<std::uint8_t> file;
  if (!deflated) return file;
  file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> header;
  appendWord(header, static_cast<std::uint32_t>(picture.width));
  appendWord(header, static_cast<std::uint32_t>(picture.height));
  header.insert(header.end(), {16, 2, 0, 0, 0}); // 16 bits, RGB, deflate, adaptive filters, not interlaced
  appendChunk(file, "IHDR", header);
  std::vector<std::uint8_t> gamma;
  appendWord(gamma, 100000); // gamma 1: the samples are linear
  appendChunk(file, "gAMA", gamma);
  appendChunk(file, "IDAT", std::vector<std::uint8_t>(deflated, deflated + length));
  std::free(deflated);
  appendChunk(file, "IEND", {});
  return file;
}

} // namespace

std::vector<std::uint8_t> encodePng(const Picture &picture, PngEncoding encoding) {
  if (encoding == PngEncoding::linear16) return encodeLinear16(picture);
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
