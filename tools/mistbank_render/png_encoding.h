#pragma once
// A linear picture as a PNG file's bytes: each channel encoded to sRGB's eight bits, and an sRGB chunk,
// so that viewers, browsers and compositors read the colours as sRGB rather than guess. stb_image_write
// writes no such chunk, and no PNG library of Debian builds for every target (MinGW has none), so the
// chunk, which is constant, is inserted into stb's stream after its header chunk. For compositing, the
// linear values in sixteen bits, which stb does not write: its deflate and CRC serve a writer of our own.

#include <cstdint>
#include <vector>

#include "tools/mistbank_render/fog_render.h"

// The sRGB level, 0 to 255, nearest to a linear value; below 0 is 0, above 1 is 255. The same levels on
// every target: the boundaries between levels are computed with IEEE arithmetic alone.
std::uint8_t srgbLevel(double linear);

// The picture's pixels, eight bits a channel, rows from the top.
std::vector<std::uint8_t> srgbBytes(const Picture &picture);

enum class PngEncoding {
  srgb8,    // eight bits a channel, sRGB, with the sRGB chunk: for viewing
  linear16, // sixteen bits a channel, the linear values themselves, with a gAMA chunk of 1: for compositing
};

// The whole PNG file; empty when the encoder fails.
std::vector<std::uint8_t> encodePng(const Picture &picture, PngEncoding encoding = PngEncoding::srgb8);
