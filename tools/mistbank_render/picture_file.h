#pragma once
// Pictures as files: 8-bit sRGB PNG or 16-bit linear PNG (png_encoding.h). A picture is written under a
// fresh temporary name in the target's folder, created exclusively (never through a link planted there),
// and moved over the target at the end, so that no partial file ever stands under the final name and
// renders to one picture never meet; only a plain file is replaced.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/png_encoding.h"

// Why a picture may not be written to path, or empty: path must name a plain file or nothing. A folder,
// a device, a FIFO or a symbolic link is refused.
std::string pictureTargetProblem(const std::string &path);

enum class PictureWrite {
  written,
  stopped, // stop was set while encoding or writing: nothing was written
  refused, // the target is not a plain file, or the file could not be written; why says which
};

// Writes picture to path as PNG. The encoding runs on a thread of its own, so that stop is honoured while
// it runs; the picture is moved to it (pass one that is no longer needed, to hold no copy). std::bad_alloc when memory runs out, std::system_error when no thread can be started.
PictureWrite writePng(Picture picture, const std::string &path, const std::atomic<bool> &stop,
                      std::string &why, PngEncoding encoding = PngEncoding::srgb8);
