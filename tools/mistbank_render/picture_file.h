#pragma once
// Pictures as files: 8-bit sRGB-less PNG (the renderer's colours are display values), written under a
// temporary name and renamed at the end, so that no partial file ever stands under the final name; and
// contact sheets, a grid of small pictures in one.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mistbank_render/fog_render.h"

// Eight bits a channel, each value rounded from [0, 1].
std::vector<std::uint8_t> toBytes(const Picture &picture);

// The grid of cells, columns × rows, row after row, each cell the same size, with a gap of dark pixels.
Picture contactSheet(const std::vector<Picture> &cells, int columns, int gap);

// Writes picture to path as PNG. false, with errno's reason in why, when it cannot.
bool writePng(const Picture &picture, const std::string &path, std::string &why);

// The file name of a frame: each run of '#' in pattern becomes the frame number padded to its width.
std::string frameFileName(const std::string &pattern, int frame);
bool namesFrames(const std::string &pattern);
