#pragma once
// The fog's settings as a picture's labels say them: the names the options panel shows and values in
// short decimals, with a true minus sign.

#include <string>

#include "tools/mistbank_render/scene.h"

// "Falloff", "Exponent", "Fog Color", "Ground Level".
const char *settingTitle(FogSetting setting);
// A number in at most four significant digits: "0.5", "−0.3", "1.05".
std::string labelNumber(double value);
// "Falloff 0.5", "Fog Color 0.92 0.94 1".
std::string settingText(FogSetting setting, const Vector3 &value);
