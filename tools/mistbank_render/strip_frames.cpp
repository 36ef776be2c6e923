/*
 * Spreads a strip's frames evenly in 64-bit integer arithmetic and words the refusal of an
 * impossible count.
 */
#include "tools/mistbank_render/strip_frames.h"

#include <algorithm>

long long frameCount(int first, int last) { return static_cast<long long>(last) - first + 1; }

// Frames 0 to 10 in 4 cells: (10·i + 1) / 3 gives 0, 3, 7, 10. A count of 1 skips the division,
// which would be by zero.
std::vector<int> stripFrames(int first, int last, int count) {
  std::vector<int> frames;
  const long long span = static_cast<long long>(last) - first;
  // span · i / (count − 1) rounded to the nearest frame, halves up; span < 2^31 and i < 64 keep it exact.
  for (int i = 0; i < count; ++i)
    frames.push_back(static_cast<int>(first + (count == 1 ? 0 : (span * i + (count - 1) / 2) / (count - 1))));
  return frames;
}

std::string stripProblem(int count, int first, int last) {
  // When last lies before first this is zero or less, so every count is refused.
  const long long most = std::min<long long>(frameCount(first, last), kMaxStripCells);
  if (count >= 1 && count <= most) return {};
  return "must lie between 1 and the number of frames in --frames (" + std::to_string(frameCount(first, last)) +
         "), at most " + std::to_string(kMaxStripCells);
}
