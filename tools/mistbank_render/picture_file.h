#pragma once
// Pictures as files: 8-bit sRGB PNG (png_encoding.h), written under a temporary name and renamed at the
// end, so that no partial file ever stands under the final name; and contact sheets, a grid of small
// pictures in one.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/png_encoding.h"

// The grid of cells, columns × rows, row after row, each cell the same size, with a gap of dark pixels.
Picture contactSheet(const std::vector<Picture> &cells, int columns, int gap);

// Writes picture to path as PNG. false, with errno's reason in why, when it cannot.
bool writePng(const Picture &picture, const std::string &path, std::string &why,
              PngEncoding encoding = PngEncoding::srgb8);

// The file name of a frame: each run of '#' in pattern becomes the frame number padded to its width.
std::string frameFileName(const std::string &pattern, int frame);
bool namesFrames(const std::string &pattern);
