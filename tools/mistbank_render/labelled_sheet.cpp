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

// Copies each cell into the grid whose top-left corner is at (left, top) of picture: columns a row, row
// after row, gap pixels around each; what lies between them is left as it is.
void placeCells(Picture &picture, const std::vector<Picture> &cells, int columns, int gap, int left, int top) {
  const int cellWidth = cells.front().width, cellHeight = cells.front().height;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int x = left + gap + static_cast<int>(i % columns) * (cellWidth + gap);
    const int y = top + gap + static_cast<int>(i / columns) * (cellHeight + gap);
    for (int row = 0; row < cellHeight; ++row)
      std::memcpy(&picture.rgb[3 * (static_cast<std::size_t>(y + row) * picture.width + x)],
                  &cells[i].rgb[3 * static_cast<std::size_t>(row) * cellWidth], 3 * sizeof(double) * cellWidth);
  }
}

// Text written level to be turned a quarter to the left: its arrows turn with it, so a ← written level
// shows the ↓ that the text means.
std::string turnedArrows(std::string text) {
  const std::string down = "\u2193", left = "\u2190";
  for (std::size_t at = text.find(down); at != std::string::npos; at = text.find(down, at + left.size()))
    text.replace(at, down.size(), left);
  return text;
}

int gridSize(int count, int cellSize, int gap) { return count * cellSize + (count + 1) * gap; }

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
  sheet.width = gridSize(columns, cells.front().width, gap);
  sheet.height = gridSize(rows, cells.front().height, gap);
  sheet.rgb.assign(3 * static_cast<std::size_t>(sheet.width) * sheet.height, kSheetGrey);
  placeCells(sheet, cells, columns, gap, 0, 0);
  return sheet;
}

Picture labelledSheet(const std::vector<Picture> &cells, int columns, int gap, const SheetTitles &titles) {
  if (cells.empty()) return {};
  // The grid is placed straight into the titled sheet: a grid of its own beside it would hold the cells'
  // pixels a third time.
  const int rows = static_cast<int>((cells.size() + columns - 1) / columns);
  const int gridWidth = gridSize(columns, cells.front().width, gap);
  const int gridHeight = gridSize(rows, cells.front().height, gap);
  const LabelFont &font = LabelFont::instance();
  const double titleSize = std::clamp(cells.front().height * 0.1, 11.0, 18.0);
  const double sharedSize = titleSize * 0.78;
  const int top = static_cast<int>(std::lround(titleSize * 1.5 + (titles.shared.empty() ? 0 : sharedSize * 1.45)));
  const int left = titles.rows.empty() ? 0 : static_cast<int>(std::lround(titleSize * 1.6));

  Picture sheet;
  sheet.width = gridWidth + left;
  sheet.height = gridHeight + top;
  fill(sheet, kSheetGrey);
  placeCells(sheet, cells, columns, gap, left, top);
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
    font.draw(strip, 1, titleSize * 0.3, turnedArrows(titles.rows), titleSize, kLetters);
    paste(sheet, strip, 0, top + std::max(0, (gridHeight - strip.width) / 2), true);
  }
  return sheet;
}
