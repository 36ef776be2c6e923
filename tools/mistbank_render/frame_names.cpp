/*
 * Turns an output pattern into one file name per frame and tells beforehand whether a pattern can
 * serve a run. A single frame bypasses both the substitution and the checks.
 */
#include "tools/mistbank_render/frame_names.h"

#include <filesystem>

std::string frameFileName(const std::string &pattern, int frame) {
  // The number's digits as text, the sign apart: 64 bits hold the magnitude of every int.
  const long long value = frame;
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string name;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '#') {
      name += pattern[i++];
      continue;
    }
    std::size_t run = 0;
    while (i + run < pattern.size() && pattern[i + run] == '#') ++run;
    // The minus sign takes one of the run's places and goes before the zeros: frame -7 in "####"
    // has width 2, so two zeros follow the sign, giving "-007".
    const std::size_t width = digits.size() + (value < 0 ? 1 : 0);
    if (value < 0) name += '-';
    if (run > width) name.append(run - width, '0');
    name += digits;
    i += run;
  }
  return name;
}

std::string frameOutputName(const std::string &output, int first, int last, int frame) {
  return first == last ? output : frameFileName(output, frame);
}

std::string frameNamesProblem(const std::string &pattern, int first, int last) {
  if (first == last) return {};
  const std::filesystem::path path(pattern);
  if (path.filename().string().find('#') == std::string::npos)
    return "a run of frames needs a '#' in the file name for the frame number";
  // Reached only once the file's own name is known to contain '#'.
  if (path.parent_path().string().find('#') != std::string::npos)
    return "in a run of frames the frame number belongs in the file's name, not in a folder's";
  return {};
}
