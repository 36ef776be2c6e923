#pragma once
// Pictures that explain themselves: a label band along the foot of a cell, and a contact sheet with a
// title over its columns, the settings its cells share beneath it, and a title beside its rows.

#include <string>
#include <vector>

#include "tools/mistbank_render/fog_render.h"

struct SheetTitles {
  std::string columns;  // what changes from column to column: "Falloff →"
  std::string shared;   // what every cell shares: "Exponent 2 · Ground Level −0.3"
  std::string rows;     // what changes from row to row: "Exponent ↓"; empty for one row
};

// Writes text in a dark band along the bottom of the cell, its size in proportion to the cell's height.
void labelCell(Picture &cell, const std::string &text);

// The grid of cells, columns × rows, row after row, each cell the same size, with a gap of dark pixels.
Picture contactSheet(const std::vector<Picture> &cells, int columns, int gap);

// The cells in a grid of the given columns (contactSheet), with the titles around it.
Picture labelledSheet(const std::vector<Picture> &cells, int columns, int gap, const SheetTitles &titles);
