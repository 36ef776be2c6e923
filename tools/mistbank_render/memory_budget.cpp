#include "tools/mistbank_render/memory_budget.h"

#include <cstdio>
#include <cstdlib>

std::uint64_t renderMemoryEstimate(int width, int height, int columns, int rows, int gap) {
  const std::uint64_t cell = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  const std::uint64_t cells = static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows);
  if (cells == 1) return kFixedBytes + cell * (kPictureBytesPerPixel + kEncodingBytesPerPixel);
  const std::uint64_t sheet =
      (static_cast<std::uint64_t>(columns) * width + static_cast<std::uint64_t>(columns + 1) * gap) *
      (static_cast<std::uint64_t>(rows) * height + static_cast<std::uint64_t>(rows + 1) * gap);
  return kFixedBytes + cells * cell * kPictureBytesPerPixel + sheet * (kPictureBytesPerPixel + kEncodingBytesPerPixel);
}

namespace {

// GB with as few decimals (one at least) as tell needed apart from the limit: "0.3 GB, more than the
// limit of 0.25 GB", never "0.2 GB, more than the limit of 0.2 GB".
std::string neededText(double neededGb, double limitGb) {
  char text[40];
  for (int decimals = 1;; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, neededGb);
    if (std::strtod(text, nullptr) > limitGb || decimals == 9) return text;
  }
}

} // namespace

std::string memoryBudgetProblem(std::uint64_t estimate, double limitGb) {
  const double neededGb = static_cast<double>(estimate) / 1e9;
  if (neededGb <= limitGb) return {};
  char text[300];
  std::snprintf(text, sizeof text,
                "this render needs about %s GB of memory, more than the limit of %g GB; render smaller "
                "pictures or fewer cells, or raise the limit with --memory-limit",
                neededText(neededGb, limitGb).c_str(), limitGb);
  return text;
}

std::string memoryEstimateText() {
  return "about " + std::to_string(kPictureBytesPerPixel + kEncodingBytesPerPixel) + " bytes a pixel, and " +
         std::to_string(kPictureBytesPerPixel) + " more for each cell of a contact sheet or strip";
}
