#include "tools/mistbank_render/labelled_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/mistbank_render/label_font.h"

namespace {

// Linear colours: light grey letters on the sheet's dark grey, which is contactSheet's gap.
const Vector3 kLetters{0.9, 0.9, 0.9};
constexpr double kSheetGrey = 0.08;
// What the cell's band leaves of the picture under it: dark enough for light letters on any fog.
constexpr double kBandShade = 0.12;

double cellLabelSize(int cellHeight) { return std::clamp(cellHeight * 0.078, 8.0, 16.0); }

void fill(Picture &picture, double value) {
  picture.rgb.assign(3 * static_cast<std::size_t>(picture.width) * picture.height, value);
}

// Copies from into to with its top-left corner at (left, top); turned a quarter to the left when turned,
// so that its text reads from the bottom up.
void paste(Picture &to, const Picture &from, int left, int top, bool turned) {
  for (int y = 0; y < from.height; ++y)
    for (int x = 0; x < from.width; ++x) {
      const int tx = turned ? left + y : left + x, ty = turned ? top + (from.width - 1 - x) : top + y;
      if (tx < 0 || ty < 0 || tx >= to.width || ty >= to.height) continue;
      const double *p = &from.rgb[3 * (static_cast<std::size_t>(y) * from.width + x)];
      std::memcpy(&to.rgb[3 * (static_cast<std::size_t>(ty) * to.width + tx)], p, 3 * sizeof(double));
    }
}

} // namespace

void labelCell(Picture &cell, const std::string &text) {
  const double size = cellLabelSize(cell.height);
  const int band = static_cast<int>(std::lround(size * 1.55));
  for (int y = std::max(0, cell.height - band); y < cell.height; ++y)
    for (int x = 0; x < cell.width; ++x)
      for (int c = 0; c < 3; ++c) cell.rgb[3 * (static_cast<std::size_t>(y) * cell.width + x) + c] *= kBandShade;
  LabelFont::instance().draw(cell, size * 0.45, cell.height - band + size * 0.22, text, size, kLetters);
}

Picture contactSheet(const std::vector<Picture> &cells, int columns, int gap) {
  Picture sheet;
  if (cells.empty()) return sheet;
  const int rows = static_cast<int>((cells.size() + columns - 1) / columns);
  const int cellWidth = cells.front().width, cellHeight = cells.front().height;
  sheet.width = columns * cellWidth + (columns + 1) * gap;
  sheet.height = rows * cellHeight + (rows + 1) * gap;
  sheet.rgb.assign(3 * static_cast<std::size_t>(sheet.width) * sheet.height, kSheetGrey);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int left = gap + static_cast<int>(i % columns) * (cellWidth + gap);
    const int top = gap + static_cast<int>(i / columns) * (cellHeight + gap);
    for (int y = 0; y < cellHeight; ++y)
      std::memcpy(&sheet.rgb[3 * (static_cast<std::size_t>(top + y) * sheet.width + left)],
                  &cells[i].rgb[3 * static_cast<std::size_t>(y) * cellWidth], 3 * sizeof(double) * cellWidth);
  }
  return sheet;
}

Picture labelledSheet(const std::vector<Picture> &cells, int columns, int gap, const SheetTitles &titles) {
  const Picture grid = contactSheet(cells, columns, gap);
  if (cells.empty()) return grid;
  const LabelFont &font = LabelFont::instance();
  const double titleSize = std::clamp(cells.front().height * 0.1, 11.0, 18.0);
  const double sharedSize = titleSize * 0.78;
  const int top = static_cast<int>(std::lround(titleSize * 1.5 + (titles.shared.empty() ? 0 : sharedSize * 1.45)));
  const int left = titles.rows.empty() ? 0 : static_cast<int>(std::lround(titleSize * 1.6));

  Picture sheet;
  sheet.width = grid.width + left;
  sheet.height = grid.height + top;
  fill(sheet, kSheetGrey);
  paste(sheet, grid, left, top, false);
  const double titleLeft = left + gap + titleSize * 0.3;
  // A line longer than the sheet is wide is written smaller, so that it is whole.
  const auto fitted = [&](const std::string &text, double size) {
    const double room = sheet.width - titleLeft - (gap + titleSize * 0.3), width = font.width(text, size);
    return width > room && width > 0 ? size * room / width : size;
  };
  font.draw(sheet, titleLeft, titleSize * 0.35, titles.columns, fitted(titles.columns, titleSize), kLetters);
  font.draw(sheet, titleLeft, titleSize * 1.5, titles.shared, fitted(titles.shared, sharedSize), kLetters);
  if (!titles.rows.empty()) {
    // Written level into a strip of its own, then turned to stand beside the rows, centred on them.
    Picture strip;
    strip.width = static_cast<int>(std::ceil(font.width(titles.rows, titleSize))) + 2;
    strip.height = left;
    fill(strip, kSheetGrey);
    font.draw(strip, 1, titleSize * 0.3, titles.rows, titleSize, kLetters);
    paste(sheet, strip, 0, top + std::max(0, (grid.height - strip.width) / 2), true);
  }
  return sheet;
}
