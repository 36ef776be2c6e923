/*
 * Builds label text for fog settings; every number passes through labelNumber, and only a colour
 * shows all three channels.
 */
#include "tools/mistbank_render/setting_text.h"

#include <cstdio>

const char *settingTitle(FogSetting setting) {
  // Indexed by the enumerator's value, so the order must follow FogSetting.
  static const char *const kTitles[] = {"Falloff", "Exponent", "Fog Color", "Ground Level"};
  return kTitles[static_cast<int>(setting)];
}

std::string labelNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value == 0 ? 0.0 : value); // no "-0"
  const std::string plain = text;
  // Only a leading hyphen is replaced: -0.00001 becomes "−1e-05", its exponent keeping the plain
  // one.
  return plain[0] == '-' ? "\u2212" + plain.substr(1) : plain;
}

std::string settingText(FogSetting setting, const Vector3 &value) {
  std::string text = std::string(settingTitle(setting)) + " " + labelNumber(value[0]);
  if (setting == FogSetting::color) text += " " + labelNumber(value[1]) + " " + labelNumber(value[2]);
  return text;
}
