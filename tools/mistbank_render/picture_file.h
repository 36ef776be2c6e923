#pragma once
// Pictures as files: 8-bit sRGB PNG or 16-bit linear PNG (png_encoding.h). On Linux a picture is written
// to an unnamed file in the target's folder (O_TMPFILE), which a kill or a crash leaves nowhere, and
// linked in under the target's name at the end; elsewhere, and on file systems without unnamed files,
// under a short fresh name beside it (".mistbank-XXXXXXXX.partial", created exclusively, never through a
// link planted there) moved over the target at the end. No partial file ever stands under the final
// name, renders to one picture never meet, only a plain file is replaced, and never a file the render
// reads. Paths are UTF-8 on every system.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mistbank_render/fog_render.h"
#include "tools/mistbank_render/png_encoding.h"

// The exit code of a picture that could not be written out: a full disk, a failed write, a standard
// output closed before the whole picture was written.
constexpr int kExitNotWritten = 5;

// A picture that could not be written out; what() names the file and why.
class PictureNotWritten : public RenderError {
public:
  explicit PictureNotWritten(const std::string &why) : RenderError(kExitNotWritten, why) {}
};

// From here on no picture replaces the file at path (the same file, by any name: its device and inode,
// or on Windows its volume and file index); what names it in messages ("the scene file").
void keepFromPictures(const std::string &path, const std::string &what);
// Lets go of every file kept: a render keeps them to its end, a test only as long as it holds them.
void forgetKeptFiles();

// Why a picture may not be written to path, or empty: path must name a plain file or nothing, and not a
// file kept from pictures. A folder, a device, a FIFO or a symbolic link is refused.
std::string pictureTargetProblem(const std::string &path);

// pictureTargetProblem, and before it what is wrong with the path itself: a folder named where a file
// belongs, a folder that does not exist, a path longer than the system takes.
std::string picturePathProblem(const std::string &path);

enum class PictureWrite {
  written,
  stopped, // stop was set while encoding or writing: nothing was written
  refused, // the target is not a plain file, or no file can be made beside it; why says which
  failed,  // the file could not be written out (a full disk, a closed pipe); why says why
};

// Writes picture to path as PNG. The encoding runs on a thread of its own, so that stop is honoured
// while it runs; the picture is moved to it (pass one that is no longer needed, to hold no copy).
// std::bad_alloc when memory runs out, std::system_error when no thread can be started.
PictureWrite writePng(Picture picture, const std::string &path, const std::atomic<bool> &stop,
                      std::string &why, PngEncoding encoding = PngEncoding::srgb8);

// Writes picture to standard output as PNG: written, stopped (a stop signal ended the write, which may
// have sent part of it), or failed. std::bad_alloc when memory runs out.
PictureWrite writePngToStandardOutput(const Picture &picture, const std::atomic<bool> &stop, std::string &why,
                                      PngEncoding encoding = PngEncoding::srgb8);
