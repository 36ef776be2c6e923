#include "tools/mistbank_render/memory_budget.h"

#include <cstdio>

namespace {

constexpr std::uint64_t kPixelBytes = 3 * sizeof(double); // a pixel in linear colour
// Writing a picture: its 8-bit copy, stb's filtered rows and its deflate output, which grows by doubling.
constexpr std::uint64_t kEncodingBytesPerPixel = 3 + 3 + 2 * 3;
constexpr std::uint64_t kFixedBytes = 64u << 20; // the module, the host's journal, the threads' stacks

} // namespace

std::uint64_t renderMemoryEstimate(int width, int height, int columns, int rows, int gap) {
  const std::uint64_t cell = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  const std::uint64_t cells = static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows);
  if (cells == 1) return kFixedBytes + cell * (kPixelBytes + kEncodingBytesPerPixel);
  const std::uint64_t sheet =
      (static_cast<std::uint64_t>(columns) * width + static_cast<std::uint64_t>(columns + 1) * gap) *
      (static_cast<std::uint64_t>(rows) * height + static_cast<std::uint64_t>(rows + 1) * gap);
  return kFixedBytes + cells * cell * kPixelBytes + sheet * (kPixelBytes + kEncodingBytesPerPixel);
}

std::string memoryBudgetProblem(std::uint64_t estimate, double limitGb) {
  const double neededGb = static_cast<double>(estimate) / 1e9;
  if (neededGb <= limitGb) return {};
  char text[200];
  std::snprintf(text, sizeof text,
                "this render needs about %.1f GB of memory, more than the limit of %.1f GB; render smaller "
                "pictures or fewer cells, or raise the limit with --memory-limit",
                neededGb, limitGb);
  return text;
}
