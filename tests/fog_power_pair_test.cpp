// The two-lane powers are fogmath::pow's to the bit, on its common path, at its edges and off it.

#include "effect/fog_power_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "effect/math/fog_math.h"

namespace {

std::uint64_t bitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
double fromBits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The pair against two calls of fogmath::pow, both orders of the bases.
void expectSameBits(double x0, double x1, double y) {
  const FogPowerPair pair = fogPowerPair(x0, x1, y);
  const double single0 = fogmath::pow(x0, y), single1 = fogmath::pow(x1, y);
  // NaN against NaN by value: its payload is not part of the contract.
  if (!(single0 != single0 && pair.first != pair.first)) {
    ASSERT_EQ(bitsOf(pair.first), bitsOf(single0)) << std::hexfloat << x0 << " ^ " << y;
  }
  if (!(single1 != single1 && pair.second != pair.second)) {
    ASSERT_EQ(bitsOf(pair.second), bitsOf(single1)) << std::hexfloat << x1 << " ^ " << y;
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FogPowerPair, EdgesOfTheCommonPathGiveFogmathsBits) {
  // Bases and exponents where one lane or both leave the common path, and where y·ln x crosses 2^-54 or 512.
  const double bases[] = {0,     -0.0,   1,      -1,     2,      0.5,    0x1p-1022, 0x1p-1023, 5e-324, 0x1p1023,
                          1e300, 1e-300, kInf,   -kInf,  kNaN,   -2,     1 + 0x1p-52, 1 - 0x1p-53, 4, 0.25,
                          1e-7,  20,     2.5e-4, 0x1.fffffffffffffp1023};
  const double exponents[] = {0,    -0.0,   1,     -1,    2,      0.5,   -2,      1e-300, 5e-324, 0x1p62,
                              0x1p63, -0x1p63, 1e300, kInf, -kInf, kNaN,  3,       1 + 1e-15, 709.7, 745.2,
                              -744.5, 1022.9, -1074.3, 0x1p-54, 12};
  for (double y : exponents) {
    for (double x0 : bases) {
      for (double x1 : bases) expectSameBits(x0, x1, y);
    }
  }
}

// splitmix64, for inputs that do not depend on any math library.
std::uint64_t nextBits(std::uint64_t &state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}
// 2^k·(1 + m) with k in [low, high].
double octaves(std::uint64_t &state, int low, int high) {
  const int octave = low + static_cast<int>(nextBits(state) % static_cast<std::uint64_t>(high - low + 1));
  const std::uint64_t exponent = static_cast<std::uint64_t>(1023 + octave);
  return fromBits(exponent << 52 | nextBits(state) >> 12);
}

TEST(FogPowerPair, ManyPairsGiveFogmathsBits) {
  std::uint64_t state = 20261218;
  for (int n = 0; n < 200000; ++n) {
    // The integral's bases f·h and exponents, then any positive doubles at all.
    const bool realistic = n % 4 != 0;
    const double x0 = realistic ? octaves(state, -30, 20) : fromBits(nextBits(state) >> 1);
    const double x1 = realistic ? x0 * (1 + octaves(state, -40, 2)) : fromBits(nextBits(state) >> 1);
    const double sign = nextBits(state) & 1 ? 1.0 : -1.0;
    const double y = sign * (realistic ? octaves(state, -20, 6) : octaves(state, -60, 12));
    expectSameBits(x0, x1, y);
  }
}

}  // namespace
