#include "tools/mistbank_render/pixel_samples.h"

#include <cmath>
#include <cstdint>

namespace {

// The R2 sequence's steps: 1/g and 1/g² for g the plastic number, the real root of x³ = x + 1.
constexpr double kStepX = 0.7548776662466927;
constexpr double kStepY = 0.5698402909980532;

// splitmix64's finaliser: every bit of the pixel's place reaches every bit of the shift.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double unit(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1p-53; }

double fraction(double v) { return v - std::floor(v); }

} // namespace

std::array<double, 2> PixelSamples::offset(int x, int y, int i) const {
  if (count_ == 1) return {0.5, 0.5};
  const std::uint64_t place =
      mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) | static_cast<std::uint32_t>(x));
  const double shiftX = unit(place), shiftY = unit(mix(place));
  return {fraction(shiftX + (i + 0.5) * kStepX), fraction(shiftY + (i + 0.5) * kStepY)};
}
