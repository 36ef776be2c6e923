/*
 * Turns the text of sweep and cell options into a grid of cells, each a short list of settings to
 * change. parseCells hands each of its pieces to parseSweep, so both options share one grammar.
 * planSheet then lays the parsed lists out row after row, and rejected input leaves as a
 * SettingError naming the option.
 */
#include "tools/mistbank_render/sheet_plan.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <CLI/CLI.hpp>

#include "tools/mistbank_render/setting_text.h"

namespace {

std::optional<FogSetting> settingNamed(const std::string &name) {
  for (FogSetting setting : kFogSettings)
    if (name == settingName(setting)) return setting;
  return std::nullopt;
}

bool isNumber(const std::string &text, double &value) {
  // The finite check turns away text such as "inf", which can convert to a double.
  return CLI::detail::lexical_cast(text, value) && std::isfinite(value);
}

} // namespace

Sweep parseSweep(const std::string &option, const std::string &text) {
  const std::size_t equals = text.find('=');
  // Without an '=', substr takes the whole text, so a bare "falloff" still finds its setting; the
  // npos test below is what rejects it.
  const std::optional<FogSetting> setting = settingNamed(text.substr(0, equals));
  if (equals == std::string::npos || !setting)
    throw SettingError(option, "expected falloff=, exponent=, ground_level= or color= and a list of values, got \"" +
                                   text + '"');
  const bool isColor = *setting == FogSetting::color;
  Sweep sweep{*setting, {}};
  for (const std::string &item : CLI::detail::split(text.substr(equals + 1), ',')) {
    if (item.find('=') != std::string::npos)
      throw SettingError(option, "\"" + item + "\" names a second setting; a sweep changes one setting");
    const std::vector<std::string> parts = CLI::detail::split(item, '/');
    if (parts.size() != (isColor ? 3u : 1u))
      throw SettingError(option, isColor ? "each colour is R/G/B, e.g. color=1/1/1,0.9/0.8/0.7; got \"" + item + '"'
                                         : "\"" + item + "\" is not a number");
    // A plain number fills channel 0 and leaves the other two at 0; a colour's three parts fill
    // all of them.
    Vector3 value{0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (!isNumber(parts[i], value[i])) throw SettingError(option, "\"" + item + "\" is not a number");
    sweep.values.push_back(value);
  }
  if (sweep.values.empty()) throw SettingError(option, "needs at least one value");
  return sweep;
}

std::vector<Sweep> parseCells(const std::string &text) {
  std::vector<Sweep> cells;
  for (const std::string &cell : CLI::detail::split(text, ';')) {
    const std::size_t equals = cell.find('=');
    // Tested before parseSweep, whose own message about a second '=' would not mention ';'. For
    // "falloff=1,exponent=3" the user learns which separator to use.
    if (equals != std::string::npos && cell.find('=', equals + 1) != std::string::npos)
      throw SettingError("--cells", "\"" + cell + "\": a cell changes one setting; separate cells with ';', e.g. "
                                    "falloff=1;exponent=3");
    cells.push_back(parseSweep("--cells", cell));
    // parseSweep has already refused an empty list, so this catches two values or more, and
    // planSheet can take values[0].
    if (cells.back().values.size() != 1)
      throw SettingError("--cells", "\"" + cell + "\": a cell takes one value; a sweep of values is --columns");
  }
  return cells;
}

SheetPlan planSheet(const std::vector<Sweep> &sweeps, const std::vector<Sweep> &cells, int wrap,
                    const std::string &title) {
  SheetPlan plan;
  if (sweeps.size() == 2 && sweeps[0].setting == sweeps[1].setting)
    throw SettingError("--rows", std::string("sweeps ") + settingName(sweeps[1].setting) +
                                     " again; the rows need a setting of their own");
  if (sweeps.empty() && cells.empty()) return plan; // no sheet
  if (!cells.empty()) {
    for (const Sweep &cell : cells) {
      plan.cells.push_back({{cell.setting, cell.values[0]}});
      // Each setting is listed once, in order of first use: falloff=0;falloff=1;exponent=3 gives
      // falloff, exponent.
      if (std::find(plan.varied.begin(), plan.varied.end(), cell.setting) == plan.varied.end())
        plan.varied.push_back(cell.setting);
    }
    plan.columns = static_cast<int>(cells.size());
  } else {
    const std::size_t rows = sweeps.size() > 1 ? sweeps[1].values.size() : 1;
    // The first sweep runs fastest: falloff=1,2 with exponent=3,4 gives (1,3), (2,3), (1,4),
    // (2,4), two columns by two rows.
    for (std::size_t row = 0; row < rows; ++row)
      for (const Vector3 &value : sweeps[0].values) {
        plan.cells.push_back({{sweeps[0].setting, value}});
        if (sweeps.size() > 1) plan.cells.back().push_back({sweeps[1].setting, sweeps[1].values[row]});
      }
    plan.columns = static_cast<int>(sweeps[0].values.size());
    plan.columnTitle = std::string(settingTitle(sweeps[0].setting)) + " \u2192";
    if (sweeps.size() > 1) plan.rowTitle = std::string(settingTitle(sweeps[1].setting)) + " \u2193";
    for (const Sweep &sweep : sweeps) plan.varied.push_back(sweep.setting);
  }
  // An empty row title means no second sweep. With one, wrapping would break the match between
  // columns and values. Seven cells with wrap 3 make three columns and three rows; a wrap above
  // the cell count changes nothing.
  if (wrap > 0 && plan.rowTitle.empty()) plan.columns = std::min(plan.columns, wrap);
  if (!title.empty()) plan.columnTitle = title;
  return plan;
}
