#pragma once
// The memory a render holds at its peak, estimated before it starts, and the limit beyond which it is
// refused with a message rather than left to run out of memory part way (20 cells of 2000×2000 pixels
// hold 3.9 GB at once). bench/render_memory holds the estimate against the peaks of renders.

#include <cstdint>
#include <string>

#include "tools/mistbank_render/png_encoding.h"

// The limit in GB (10^9 bytes) when --memory-limit does not give one: 4 on 64-bit builds; 1.5 on 32-bit
// ones, whose processes have 2 to 4 GB of address space in all (the Windows program is large-address aware).
constexpr double kDefaultMemoryLimitGb = sizeof(void *) == 8 ? 4.0 : 1.5;

// A pixel in linear colour, as a Picture holds it.
constexpr std::uint64_t kPictureBytesPerPixel = 3 * sizeof(double);
// Writing a picture, beside the picture itself, for a picture that does not compress at all: eight-bit
// sRGB has its 8-bit copy and stb's filtered rows (3 + 3 bytes), its deflate output, which grows by
// doubling (2 × 3), and the finished file (3); sixteen-bit linear has its filtered rows (6), deflate (2 × 6),
// and two copies of the deflated data as the file is put together (6 + 6).
constexpr std::uint64_t encodingBytesPerPixel(PngEncoding encoding) {
  return encoding == PngEncoding::linear16 ? 6 + 2 * 6 + 6 + 6 : 3 + 3 + 2 * 3 + 3;
}
// The program, the module, the host's journal, the threads' stacks.
constexpr std::uint64_t kFixedBytes = 64u << 20;
// The titles of a sheet take fewer rows above the grid and columns beside it than this.
constexpr std::uint64_t kTitleRoom = 64;

// Bytes held at the peak, a fixed allowance on top. One picture: the picture, then its encoding beside
// it.
std::uint64_t pictureMemoryEstimate(int width, int height, PngEncoding encoding = PngEncoding::srgb8);
// A contact sheet or strip of columns × rows cells with gap pixels around each: while the sheet is put
// together, every cell and the sheet; then the sheet and its encoding.
std::uint64_t sheetMemoryEstimate(int width, int height, int columns, int rows, int gap,
                                  PngEncoding encoding = PngEncoding::srgb8);
// One of the two: a single picture is one cell with a gap of 0.
std::uint64_t renderMemoryEstimate(int width, int height, int columns, int rows, int gap,
                                   PngEncoding encoding = PngEncoding::srgb8);

// Why a render of that estimate may not start under a limit of limitGb, or empty.
std::string memoryBudgetProblem(std::uint64_t estimate, double limitGb);

// What --help says of the estimate, in its figures: "a picture about 39 bytes a pixel (54 with --linear), a
// contact sheet or strip about 48 bytes a pixel of its cells (54 with --linear)".
std::string memoryEstimateText();
