#pragma once
// What a contact sheet holds: the swept settings as the command line gives them ("falloff=0.5,1,2,4",
// "color=1/1/1,0.9/0.8/0.7"), or cells that each change one setting ("falloff=0;ground_level=1"), and
// from them each cell's own settings, row after row, the grid's width and its titles.

#include <string>
#include <utility>
#include <vector>

#include "tools/mistbank_render/scene.h"

// One swept setting and its values, in order.
struct Sweep {
  FogSetting setting;
  std::vector<Vector3> values;
};

// "falloff=0.5,1,2,4" or "color=1/1/1,0.9/0.8/0.7"; option names the option in a SettingError.
Sweep parseSweep(const std::string &option, const std::string &text);
// --cells: cells separated by ';', each one setting and one value.
std::vector<Sweep> parseCells(const std::string &text);

struct SheetPlan {
  // Each cell's own settings, row after row; empty: no sheet.
  std::vector<std::vector<std::pair<FogSetting, Vector3>>> cells;
  int columns = 1;
  std::string columnTitle, rowTitle;
  // The settings that some cell sets, which the sheet's shared line leaves out.
  std::vector<FogSetting> varied;

  int rows() const { return cells.empty() ? 1 : static_cast<int>((cells.size() + columns - 1) / columns); }
};

// From one or two sweeps (columns, then rows), or from cells; wrap (0: none) sets how many cells a row
// holds when no second setting makes the rows; a title replaces the columns' one. SettingError when both
// sweeps sweep one setting.
SheetPlan planSheet(const std::vector<Sweep> &sweeps, const std::vector<Sweep> &cells, int wrap,
                    const std::string &title);
