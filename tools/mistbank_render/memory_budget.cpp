#include "tools/mistbank_render/memory_budget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

std::uint64_t pictureBytesPerPixel(PngEncoding encoding) {
  return kPictureBytesPerPixel + encodingBytesPerPixel(encoding);
}

// A sheet's pixels are those of its cells in its grid, as it is put together, and then those of the
// sheet alone as it is encoded.
std::uint64_t sheetBytesPerCellPixel(PngEncoding encoding) {
  return std::max(2 * kPictureBytesPerPixel, pictureBytesPerPixel(encoding));
}

// The limit as the user wrote it, at most six significant digits: "0.25", "4".
std::string limitText(double limitGb) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", limitGb);
  return text;
}

// The need in GB with the limit's decimals (one at least), and more while they would not show it above
// the limit: "0.21 GB, more than the limit of 0.2 GB", never "0.2 GB, more than the limit of 0.2 GB".
std::string neededText(double neededGb, double limitGb) {
  const std::string limit = limitText(limitGb);
  const std::size_t point = limit.find('.');
  const int limitDecimals = point == std::string::npos || limit.find('e') != std::string::npos
                                ? 0
                                : static_cast<int>(limit.size() - point - 1);
  char text[40];
  for (int decimals = limitDecimals > 1 ? limitDecimals : 1;; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, neededGb);
    if (std::strtod(text, nullptr) > limitGb || decimals == 9) return text;
  }
}

} // namespace

std::uint64_t pictureMemoryEstimate(int width, int height, PngEncoding encoding) {
  return kFixedBytes +
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * pictureBytesPerPixel(encoding);
}

std::uint64_t sheetMemoryEstimate(int width, int height, int columns, int rows, int gap, PngEncoding encoding) {
  const std::uint64_t cell = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  const std::uint64_t cells = static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows);
  const std::uint64_t sheet =
      (static_cast<std::uint64_t>(columns) * width + static_cast<std::uint64_t>(columns + 1) * gap + kTitleRoom) *
      (static_cast<std::uint64_t>(rows) * height + static_cast<std::uint64_t>(rows + 1) * gap + kTitleRoom);
  const std::uint64_t puttingTogether = (cells * cell + sheet) * kPictureBytesPerPixel;
  const std::uint64_t writing = sheet * pictureBytesPerPixel(encoding);
  return kFixedBytes + std::max(puttingTogether, writing);
}

std::uint64_t renderMemoryEstimate(int width, int height, int columns, int rows, int gap, PngEncoding encoding) {
  return columns == 1 && rows == 1 && gap == 0 ? pictureMemoryEstimate(width, height, encoding)
                                               : sheetMemoryEstimate(width, height, columns, rows, gap, encoding);
}

std::string memoryBudgetProblem(std::uint64_t estimate, double limitGb) {
  const double neededGb = static_cast<double>(estimate) / 1e9;
  if (neededGb <= limitGb) return {};
  char text[300];
  std::snprintf(text, sizeof text,
                "this render needs about %s GB of memory, more than the limit of %s GB; render smaller "
                "pictures or fewer cells, or raise the limit with --memory-limit",
                neededText(neededGb, limitGb).c_str(), limitText(limitGb).c_str());
  return text;
}

std::string memoryEstimateText() {
  const auto figure = [](std::uint64_t bytes) { return std::to_string(bytes); };
  return "a picture about " + figure(pictureBytesPerPixel(PngEncoding::srgb8)) + " bytes a pixel (" +
         figure(pictureBytesPerPixel(PngEncoding::linear16)) +
         " with --linear), a contact sheet or strip about " + figure(sheetBytesPerCellPixel(PngEncoding::srgb8)) +
         " bytes a pixel of its cells (" + figure(sheetBytesPerCellPixel(PngEncoding::linear16)) +
         " with --linear)";
}
