#include "tools/mistbank_render/picture_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

Picture contactSheet(const std::vector<Picture> &cells, int columns, int gap) {
  Picture sheet;
  if (cells.empty()) return sheet;
  const int rows = static_cast<int>((cells.size() + columns - 1) / columns);
  const int cellWidth = cells.front().width, cellHeight = cells.front().height;
  sheet.width = columns * cellWidth + (columns + 1) * gap;
  sheet.height = rows * cellHeight + (rows + 1) * gap;
  sheet.rgb.assign(3 * static_cast<std::size_t>(sheet.width) * sheet.height, 0.08);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int left = gap + static_cast<int>(i % columns) * (cellWidth + gap);
    const int top = gap + static_cast<int>(i / columns) * (cellHeight + gap);
    for (int y = 0; y < cellHeight; ++y)
      std::memcpy(&sheet.rgb[3 * (static_cast<std::size_t>(top + y) * sheet.width + left)],
                  &cells[i].rgb[3 * static_cast<std::size_t>(y) * cellWidth], 3 * sizeof(double) * cellWidth);
  }
  return sheet;
}

bool writePng(const Picture &picture, const std::string &path, std::string &why, PngEncoding encoding) {
  const std::vector<std::uint8_t> png = encodePng(picture, encoding);
  const std::string partial = path + ".partial";
  std::FILE *file = std::fopen(partial.c_str(), "wb");
  if (!file) {
    why = partial + ": " + std::strerror(errno);
    return false;
  }
  const bool encoded = !png.empty();
  // A short write sets the file's error flag.
  if (encoded) std::fwrite(png.data(), 1, png.size(), file);
  const bool written = !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  if (!encoded || !written || !closed) {
    why = partial + ": " + (encoded ? std::strerror(errno) : "the PNG encoder failed");
    std::remove(partial.c_str());
    return false;
  }
#ifdef _WIN32
  // Windows' rename does not replace a file.
  std::remove(path.c_str());
#endif
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    why = path + ": " + std::strerror(errno);
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

bool namesFrames(const std::string &pattern) { return pattern.find('#') != std::string::npos; }

std::string frameFileName(const std::string &pattern, int frame) {
  std::string name;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '#') {
      name += pattern[i++];
      continue;
    }
    std::size_t run = 0;
    while (i + run < pattern.size() && pattern[i + run] == '#') ++run;
    char number[32];
    std::snprintf(number, sizeof number, "%0*d", static_cast<int>(run), frame);
    name += number;
    i += run;
  }
  return name;
}
