// The integral's math in SSE registers gives fogmath's bits: on fogmath's common paths, at their edges and off
// them. (The 32-bit targets compute it in registers; on x86-64 the functions are fogmath's own calls.)

#include "effect/fog_math_lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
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

// Equal bits, or NaN against NaN: a NaN's payload is not part of the contract.
void expectSameBits(double got, double expected, const char *what, double x, double y = 0) {
  if (got != got && expected != expected) return;
  ASSERT_EQ(bitsOf(got), bitsOf(expected)) << what << std::hexfloat << " of " << x << ", " << y;
}

// The pair against two calls of fogmath::pow, and each single function against fogmath's.
void expectSameBits(double x0, double x1, double y) {
  const foglanes::Pair pair = foglanes::powPair(x0, x1, y);
  expectSameBits(pair.first, fogmath::pow(x0, y), "pow pair, first", x0, y);
  expectSameBits(pair.second, fogmath::pow(x1, y), "pow pair, second", x1, y);
  expectSameBits(foglanes::pow(x0, y), fogmath::pow(x0, y), "pow", x0, y);
}
void expectSameBits(double x) {
  expectSameBits(foglanes::exp(x), fogmath::exp(x), "exp", x);
  expectSameBits(foglanes::expm1(x), fogmath::expm1(x), "expm1", x);
  expectSameBits(foglanes::log1p(x), fogmath::log1p(x), "log1p", x);
}
// The stable form's three functions from one pass each against fogmath's three calls.
void expectSameStableFactors(double x, double base, double exponent, double spread) {
  const foglanes::StableFactors factors = foglanes::stableFactors(x, base, exponent, spread);
  const double u = fogmath::log1p(x);
  expectSameBits(factors.u, u, "stable u", x);
  expectSameBits(factors.power, fogmath::pow(base, exponent), "stable power", base, exponent);
  expectSameBits(factors.fallFromOne, fogmath::expm1(-(spread * std::fabs(u))), "stable fall", x, spread);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FogMathLanes, EdgesOfTheCommonPathsGiveFogmathsBits) {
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
  // Where exp, expm1 and log1p leave their common paths: 2^-60, 2^-54, 2^-20, 512, −1, 2^1023.
  const double arguments[] = {0,       -0.0,      5e-324,     0x1p-61,   0x1p-60,  -0x1p-60, 0x1p-55,  0x1p-54,
                              -0x1p-54, 0x1p-21,  0x1p-20,    -0x1p-20,  1e-7,     0.5,      -0.5,     -1,
                              -1 + 0x1p-53, -1 - 0x1p-52, 1,  40,        -40,      511.9,    512,      -512,
                              -745.2,  709.8,     0x1p1022,   0x1p1023,  1e308,    kInf,     -kInf,    kNaN};
  for (double x : arguments) {
    for (double base : bases) {
      for (double exponent : {-2.0, -1e-300, 0.0, 3.0, -1e300, kNaN}) {
        for (double spread : {0.0, 1e-15, 1.0, 1e300}) expectSameStableFactors(x, base, exponent, spread);
      }
    }
    expectSameBits(x);
    expectSameBits(std::nextafter(x, kInf));
    expectSameBits(std::nextafter(x, -kInf));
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

TEST(FogMathLanes, ManyArgumentsGiveFogmathsBits) {
  std::uint64_t state = 20261218;
  for (int n = 0; n < 200000; ++n) {
    // The integral's bases f·h and exponents, then any positive doubles at all.
    const bool realistic = n % 4 != 0;
    const double x0 = realistic ? octaves(state, -30, 20) : fromBits(nextBits(state) >> 1);
    const double x1 = realistic ? x0 * (1 + octaves(state, -40, 2)) : fromBits(nextBits(state) >> 1);
    const double sign = nextBits(state) & 1 ? 1.0 : -1.0;
    const double y = sign * (realistic ? octaves(state, -20, 6) : octaves(state, -60, 12));
    expectSameBits(x0, x1, y);
    // The integral's arguments of exp, expm1 and log1p (depths, −|1 − e|·|u|, d·L/h0), then any double.
    expectSameBits(realistic ? y * octaves(state, -30, 5) : fromBits(nextBits(state)));
    expectSameStableFactors(realistic ? sign * octaves(state, -40, -1) : fromBits(nextBits(state)), x0, -y,
                            octaves(state, -50, 3));
  }
}

}  // namespace
