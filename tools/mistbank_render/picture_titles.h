#pragma once
// The words on a contact sheet or strip: each cell's label, the title over the columns, and the line of
// the settings every cell shares.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tools/mistbank_render/scene.h"

// A setting and its value, as a label shows them.
using SettingValue = std::pair<FogSetting, Vector3>;
// The value of each of the four settings, in kFogSettings' order.
using FogValues = std::array<Vector3, 4>;

// A sheet's cell: its own settings, "Falloff 0.5 · Exponent 2".
std::string cellLabel(const std::vector<SettingValue> &settings);
// A strip's cell: its frame and the keyed settings there, "frame 12 · Falloff 2.5".
std::string stripCellLabel(int frame, const std::vector<SettingValue> &keyed);
// A strip's title over its cells: "Frames 0 to 48 →".
std::string stripTitle(int first, int last);
// The settings not in varied, then the floor's and the camera's heights: "Exponent 2 · Fog Color 1 1 1 ·
// Ground Level 0 · floor at 1, camera at 3".
std::string sharedSettings(const FogValues &values, const std::vector<FogSetting> &varied, double floorHeight,
                           double cameraHeight);
// The shared line of a sheet that is one of a run of frames: "frame 7 · " before it.
std::string frameSharedLine(int frame, const std::string &shared);
