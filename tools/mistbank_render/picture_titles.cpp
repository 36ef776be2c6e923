/*
 * Joins the words of sheets and strips with one separator, leaving settings and most numbers to
 * settingText and labelNumber, so that a setting reads alike in a cell's label and in the shared
 * line.
 */
#include "tools/mistbank_render/picture_titles.h"

#include <algorithm>

#include "tools/mistbank_render/setting_text.h"

namespace {

constexpr char kSeparator[] = " \u00b7 ";

} // namespace

std::string cellLabel(const std::vector<SettingValue> &settings) {
  std::string label;
  for (const auto &[setting, value] : settings) label += (label.empty() ? "" : kSeparator) + settingText(setting, value);
  return label;
}

std::string stripCellLabel(int frame, const std::vector<SettingValue> &keyed) {
  std::string label = "frame " + std::to_string(frame);
  // The frame comes first, so every setting brings its separator; with none keyed the label is
  // just "frame 12".
  for (const auto &[setting, value] : keyed) label += kSeparator + settingText(setting, value);
  return label;
}

std::string stripTitle(int first, int last) {
  return "Frames " + std::to_string(first) + " to " + std::to_string(last) + " \u2192";
}

std::string sharedSettings(const FogValues &values, const std::vector<FogSetting> &varied, double floorHeight,
                           double cameraHeight) {
  std::string text;
  for (FogSetting setting : kFogSettings) {
    if (std::find(varied.begin(), varied.end(), setting) != varied.end()) continue;
    // The enum's value is the index, so values must be ordered by it.
    text += (text.empty() ? "" : kSeparator) + settingText(setting, values[static_cast<int>(setting)]);
  }
  // With all settings varied, text is empty and the line starts at "floor at".
  return text + (text.empty() ? "" : kSeparator) + "floor at " + labelNumber(floorHeight) + ", camera at " +
         labelNumber(cameraHeight);
}

std::string frameSharedLine(int frame, const std::string &shared) {
  return "frame " + std::to_string(frame) + kSeparator + shared;
}
