#pragma once
// The memory a render holds at its peak, estimated before it starts, and the limit beyond which it is
// refused with a message rather than left to run out of memory part way (20 cells of 2000×2000 pixels
// hold 4.9 GB at once).

#include <cstdint>
#include <string>

// The limit in GB (10^9 bytes) when --memory-limit does not give one: 4 on 64-bit builds; 1.5 on 32-bit
// ones, whose processes have 2 to 4 GB of address space in all.
constexpr double kDefaultMemoryLimitGb = sizeof(void *) == 8 ? 4.0 : 1.5;

// A pixel in linear colour, as a Picture holds it.
constexpr std::uint64_t kPictureBytesPerPixel = 3 * sizeof(double);
// Writing a picture: its 8-bit copy, stb's filtered rows and its deflate output, which grows by doubling.
constexpr std::uint64_t kEncodingBytesPerPixel = 3 + 3 + 2 * 3;
// The module, the host's journal, the threads' stacks.
constexpr std::uint64_t kFixedBytes = 64u << 20;

// Bytes held at the peak: every cell of a contact sheet of columns × rows cells (a single picture is one
// cell, gap 0) in linear colour, the sheet itself, and its encoding to PNG, with a fixed allowance for the
// module and the threads.
std::uint64_t renderMemoryEstimate(int width, int height, int columns, int rows, int gap);

// Why a render of that estimate may not start under a limit of limitGb, or empty.
std::string memoryBudgetProblem(std::uint64_t estimate, double limitGb);

// What --help says of the estimate: "about 36 bytes a pixel, and 24 more for each cell of a contact sheet
// or strip".
std::string memoryEstimateText();
