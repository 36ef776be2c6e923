#include "effect/math/fog_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "effect/math/fog_math_tables.h"
#include "tests/fog_math_cases.h"
#include "tests/double_bits.h"
#include "tests/floating_point_state.h"
#include "tests/seeded_digest.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMinNormal = 0x1p-1022;
constexpr double kMinSubnormal = 0x1p-1074;

double next(double x) { return x >= 0 ? fromBits(bitsOf(x) + 1) : fromBits(bitsOf(x) - 1); }
double previous(double x) { return x > 0 ? fromBits(bitsOf(x) - 1) : fromBits(bitsOf(x) + 1); }

// Equal bits, or both NaN: the sign of a zero counts.
::testing::AssertionResult sameValue(double expected, double actual) {
  if ((expected != expected && actual != actual) || bitsOf(expected) == bitsOf(actual))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << std::hexfloat << expected << ", got " << actual;
}

// ---------------------------------------------------------------------------------------------------------
// Special values, as the C standard gives them for the functions of the same names.

struct OneArgumentCase {
  double x, expected;
};
struct TwoArgumentCase {
  double x, y, expected;
};

TEST(FogMath, ExpSpecialValues) {
  const OneArgumentCase cases[] = {
      {kNaN, kNaN},   {kInf, kInf},       {-kInf, 0.0},    {0.0, 1.0},          {-0.0, 1.0},
      {kMinSubnormal, 1.0}, {-kMinSubnormal, 1.0}, {1e-300, 1.0}, {-0x1p-54, 1.0}, {709.8, kInf},
      {kMax, kInf},   {1024.0, kInf},     {-745.2, 0.0},   {-1024.0, 0.0},      {-kMax, 0.0},
      // The smallest results: e^x = 2^-1074 just above ln 2^-1075, and 0 just below.
      {-745.1332191019411, kMinSubnormal}, {-745.1332191019412, 0.0},
  };
  for (const auto &c : cases) EXPECT_TRUE(sameValue(c.expected, fogmath::exp(c.x))) << std::hexfloat << c.x;
}

TEST(FogMath, LogSpecialValues) {
  const OneArgumentCase cases[] = {
      {kNaN, kNaN}, {-1.0, kNaN}, {-kInf, kNaN}, {-kMinSubnormal, kNaN}, {0.0, -kInf}, {-0.0, -kInf},
      {kInf, kInf}, {1.0, 0.0},
  };
  for (const auto &c : cases) EXPECT_TRUE(sameValue(c.expected, fogmath::log(c.x))) << std::hexfloat << c.x;
}

TEST(FogMath, Log1pSpecialValues) {
  const OneArgumentCase cases[] = {
      {kNaN, kNaN},    {-1.0, -kInf},    {-2.0, kNaN},       {-kInf, kNaN},   {kInf, kInf},
      {0.0, 0.0},      {-0.0, -0.0},     {kMinSubnormal, kMinSubnormal}, {-kMinSubnormal, -kMinSubnormal},
      {1e-300, 1e-300}, {-kMinNormal, -kMinNormal}, {0x1p-61, 0x1p-61},
  };
  for (const auto &c : cases) EXPECT_TRUE(sameValue(c.expected, fogmath::log1p(c.x))) << std::hexfloat << c.x;
}

TEST(FogMath, Expm1SpecialValues) {
  const OneArgumentCase cases[] = {
      {kNaN, kNaN}, {kInf, kInf},   {-kInf, -1.0},  {0.0, 0.0},     {-0.0, -0.0},
      {kMinSubnormal, kMinSubnormal}, {-kMinNormal, -kMinNormal}, {0x1p-55, 0x1p-55}, {710.0, kInf},
      {kMax, kInf}, {-800.0, -1.0}, {-40.0, -1.0}, {-kMax, -1.0},
  };
  for (const auto &c : cases) EXPECT_TRUE(sameValue(c.expected, fogmath::expm1(c.x))) << std::hexfloat << c.x;
}

TEST(FogMath, AverageDecaySpecialValues) {
  const OneArgumentCase cases[] = {
      {kNaN, kNaN},  {0.0, 1.0},  {-0.0, 1.0},   {kMinSubnormal, 1.0}, {-kMinSubnormal, 1.0}, {kInf, 0.0},
      {-kInf, kInf}, {-800.0, kInf}, {-716.36, kInf}, {1e300, 1e-300}, {-1e-300, 1.0},
  };
  for (const auto &c : cases)
    EXPECT_TRUE(sameValue(c.expected, fogmath::averageDecay(c.x))) << std::hexfloat << c.x;
}

// Past the polynomial's end the quotient takes over: no step between the two, and g keeps falling.
TEST(FogMath, AverageDecayIsContinuousAtThePolynomialsEnd) {
  const double end = 0.125, before = std::nextafter(end, 0.0), after = std::nextafter(end, 1.0);
  const double atEnd = fogmath::averageDecay(end);
  EXPECT_LE(std::fabs(fogmath::averageDecay(before) - atEnd), 0x1p-52);
  EXPECT_LE(std::fabs(fogmath::averageDecay(after) - atEnd), 0x1p-52);
  EXPECT_GE(fogmath::averageDecay(before), atEnd);
  EXPECT_GE(atEnd, fogmath::averageDecay(after));
}

TEST(FogMath, PowSpecialValues) {
  const TwoArgumentCase cases[] = {
      // x^±0 = 1 and 1^y = 1, NaN or not; NaN otherwise propagates.
      {kNaN, 0.0, 1.0}, {kNaN, -0.0, 1.0}, {1.0, kNaN, 1.0}, {1.0, kInf, 1.0}, {kNaN, 1.0, kNaN},
      {2.0, kNaN, kNaN}, {-2.0, kNaN, kNaN},
      // Infinite exponents.
      {-1.0, kInf, 1.0}, {-1.0, -kInf, 1.0}, {0.5, kInf, 0.0}, {0.5, -kInf, kInf}, {-0.5, kInf, 0.0},
      {2.0, kInf, kInf}, {2.0, -kInf, 0.0}, {-2.0, kInf, kInf}, {-2.0, -kInf, 0.0},
      // Zero bases: the sign survives odd integer exponents only.
      {0.0, -3.0, kInf}, {-0.0, -3.0, -kInf}, {-0.0, -2.0, kInf}, {-0.0, -0.5, kInf}, {0.0, 3.0, 0.0},
      {-0.0, 3.0, -0.0}, {-0.0, 2.0, 0.0}, {-0.0, 0.5, 0.0}, {-0.0, -kInf, kInf}, {0.0, kInf, 0.0},
      // Infinite bases.
      {-kInf, 3.0, -kInf}, {-kInf, 2.0, kInf}, {-kInf, -3.0, -0.0}, {-kInf, -2.0, 0.0}, {-kInf, 0.5, kInf},
      {kInf, -0.5, 0.0}, {kInf, 0.5, kInf},
      // Negative finite bases: integer exponents only.
      {-2.0, 0.5, kNaN}, {-8.0, 1.0 / 3, kNaN}, {-2.0, 1.5, kNaN}, {-2.0, -2.5, kNaN},
      {-1.0, 4503599627370495.5, kNaN}, {-0.0, -1.5, kInf}, {-kInf, 2.5, kInf}, {-kInf, -2.5, 0.0},
      {-2.0, 3.0, -8.0}, {-2.0, -1.0, -0.5}, {-2.0, 2.0, 4.0},
      {-1.0, 0x1p60, 1.0}, {-1.0, 9007199254740991.0, -1.0}, {-kMinSubnormal, 1.0, -kMinSubnormal},
      // Overflow and underflow, also as ties on the subnormal grid (2^-1075 rounds to even, 0).
      {2.0, 1024.0, kInf}, {0.5, -1024.0, kInf}, {-2.0, 1025.0, -kInf}, {2.0, -1075.0, 0.0},
      {-2.0, -1075.0, -0.0}, {2.0, -1074.0, kMinSubnormal}, {1.0000001, 0x1p64, kInf}, {0.9999999, 0x1p64, 0.0},
      {1.5, -0x1p70, 0.0}, {kMinSubnormal, -1.0, kInf}, {kMinSubnormal, 2.0, 0.0},
      // Subnormal bases and exponents.
      {kMinSubnormal, 1.0, kMinSubnormal}, {kMinSubnormal, 0.5, 0x1p-537}, {kMax, 1.0, kMax},
      {2.0, kMinSubnormal, 1.0}, {0.5, -kMinSubnormal, 1.0},
  };
  for (const auto &c : cases)
    EXPECT_TRUE(sameValue(c.expected, fogmath::pow(c.x, c.y))) << std::hexfloat << c.x << " ^ " << c.y;
}

// ---------------------------------------------------------------------------------------------------------
// Known results from tests/fog_math_cases.h: 256-bit mpmath values of edge inputs and of inputs whose
// results lie closest to a rounding boundary.

// |result − exact| in units of the spacing of doubles at the exact value hi + lo.
double ulpError(double result, const FogMathCase &c) {
  if (std::isinf(c.hi)) return result == c.hi ? 0 : kInf;
  const std::uint64_t magnitude = bitsOf(c.hi) & ~(std::uint64_t(1) << 63);
  const int exponentField = int(magnitude >> 52);
  double spacing = exponentField == 0 ? kMinSubnormal : std::ldexp(1.0, exponentField - 1075);
  // Just below a power of two the doubles are twice as dense.
  const bool powerOfTwo = (magnitude & ((std::uint64_t(1) << 52) - 1)) == 0;
  if (powerOfTwo && exponentField > 1 && (c.lo < 0) == (c.hi > 0) && c.lo != 0) spacing /= 2;
  return std::fabs(((result - c.hi) - c.lo) / spacing);
}

// Each function's bound as fog_math.h states it: 0.52 ulp, averageDecay's quotient 1.52.
template <std::size_t N>
void expectWithinBound(const FogMathCase (&cases)[N], double (*f)(const FogMathCase &), double bound = 0.52) {
  for (const auto &c : cases) {
    const double result = f(c);
    EXPECT_LE(ulpError(result, c), bound) << std::hexfloat << "x = " << c.x << ", y = " << c.y << ": got "
                                           << result << ", exact " << c.hi << " + " << c.lo;
  }
}

TEST(FogMath, KnownResultsWithinTheBound) {
  expectWithinBound(kExpCases, [](const FogMathCase &c) { return fogmath::exp(c.x); });
  expectWithinBound(kLogCases, [](const FogMathCase &c) { return fogmath::log(c.x); });
  expectWithinBound(kLog1pCases, [](const FogMathCase &c) { return fogmath::log1p(c.x); });
  expectWithinBound(kExpm1Cases, [](const FogMathCase &c) { return fogmath::expm1(c.x); });
  expectWithinBound(kPowCases, [](const FogMathCase &c) { return fogmath::pow(c.x, c.y); });
  expectWithinBound(kAverageDecayCases, [](const FogMathCase &c) { return fogmath::averageDecay(c.x); });
  // Both signs past the polynomial, and s in [−716.35, −709.5], where e^−s overflows and the value does not.
  expectWithinBound(
      kAverageDecayQuotientCases, [](const FogMathCase &c) { return fogmath::averageDecay(c.x); }, 1.52);
}

// ---------------------------------------------------------------------------------------------------------
// Exact results: within 0.52 ulp of a representable value is that value.

TEST(FogMath, PowersWithExactResultsAreExact) {
  // Every power of two, the subnormal ones included, from both sides of the base.
  for (int k = -1074; k <= 1023; ++k) {
    EXPECT_EQ(fogmath::pow(2.0, k), std::ldexp(1.0, k)) << k;
    EXPECT_EQ(fogmath::pow(0.5, -k), std::ldexp(1.0, k)) << k;
  }
  // Integer powers below 2^53.
  double power = 1;
  for (int k = 0; k <= 33; ++k, power *= 3) EXPECT_EQ(fogmath::pow(3.0, k), power) << k;
  power = 1;
  for (int k = 0; k <= 22; ++k, power *= 10) EXPECT_EQ(fogmath::pow(10.0, k), power) << k;
  power = 1;
  for (int k = 0; k <= 15; ++k, power *= -7) EXPECT_EQ(fogmath::pow(-7.0, k), power) << k;
  // Square roots and their cubes.
  for (double root = 1; root <= 4096; root += 37) {
    EXPECT_EQ(fogmath::pow(root * root, 0.5), root) << root;
    EXPECT_EQ(fogmath::pow(root * root, 1.5), root * root * root) << root;
  }
  // x^1 = x and x^-1 = 1/x for x = 2^k·m over every binade, subnormals included (1/x exact: m = 1).
  for (int k = -1074; k <= 1023; k += 7) {
    for (double m : {1.0, 1.2345678901234567, 1.9999999999999998, 1.5}) {
      const double x = std::ldexp(m, k);
      if (std::isinf(x)) continue;
      EXPECT_EQ(fogmath::pow(x, 1.0), x) << std::hexfloat << x;
    }
    if (k > -1024) {
      EXPECT_EQ(fogmath::pow(std::ldexp(1.0, k), -1.0), std::ldexp(1.0, -k)) << k;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Monotonicity where the reductions switch table entries: a wrong entry or a wrong reduction shows as a
// step against the direction of the function between neighbouring inputs.

template <typename F>
void expectNondecreasingAround(double x, F f) {
  double at = x;
  for (int i = 0; i < 4; ++i) at = previous(at);
  double last = f(at);
  for (int i = 0; i < 8; ++i) {
    at = next(at);
    const double value = f(at);
    EXPECT_LE(last, value) << std::hexfloat << "at " << at;
    last = value;
  }
}

TEST(FogMath, MonotoneAcrossTheTableBoundaries) {
  using namespace fogmath::tables;
  for (int i = 0; i < (1 << kLogTableBits); ++i) {
    const double boundary = fromBits(std::uint64_t(kLogOffsetHigh + (std::uint32_t(i) << (20 - kLogTableBits))) << 32);
    for (int k : {-1074, -1030, -1, 0, 1, 20, 1023}) {
      const double x = std::ldexp(boundary, k);
      if (x == 0 || std::isinf(x)) continue;
      expectNondecreasingAround(x, fogmath::log);
      expectNondecreasingAround(x, [](double v) { return fogmath::pow(v, 2.5); });
      expectNondecreasingAround(x, [](double v) { return -fogmath::pow(v, -0.75); });
    }
    expectNondecreasingAround(boundary - 1, fogmath::log1p);
  }
  // exp's reduction switches k at x = (j + 1/2)·ln2/128.
  for (int j = -137000; j <= 131000; j += 997) {
    const double x = (j + 0.5) / kInvLn2N;
    expectNondecreasingAround(x, fogmath::exp);
    expectNondecreasingAround(x, fogmath::expm1);
    expectNondecreasingAround(x / 700, [](double v) { return fogmath::pow(2.0, v * 1010); });
  }
}

// ---------------------------------------------------------------------------------------------------------
// powTwoBases is pow in two lanes: the same bits in each lane, whichever path either lane takes.

TEST(FogMath, Pow2GivesPowsBitsInEachLane) {
  const double bases[] = {1e-3, 0.5, 1.0, 1.0000001, 2.0, 7.25, 1e6, 1e300, kMinSubnormal, kMinNormal, 0.0, -0.0,
                          -2.0, kInf, kNaN, 3.0e-200, 0x1.fffffffffffffp-1};
  const double exponents[] = {0.1, -0.1, 1.0, 2.5, -3.75, 10.0, 0.0, 700.0, -1100.0, 1e-320, 0x1p70, kInf, kNaN};
  for (double y : exponents) {
    for (double x0 : bases) {
      for (double x1 : bases) {
        double out[2];
        fogmath::powTwoBases(x0, x1, y, out);
        EXPECT_TRUE(sameValue(fogmath::pow(x0, y), out[0])) << std::hexfloat << x0 << " ^ " << y;
        EXPECT_TRUE(sameValue(fogmath::pow(x1, y), out[1])) << std::hexfloat << x1 << " ^ " << y;
      }
    }
  }
  // The integral's range, and the known hard cases paired with their neighbours.
  for (const auto &c : kPowCases) {
    double out[2];
    fogmath::powTwoBases(c.x, c.x * 1.75, c.y, out);
    EXPECT_TRUE(sameValue(fogmath::pow(c.x, c.y), out[0])) << std::hexfloat << c.x << " ^ " << c.y;
    EXPECT_TRUE(sameValue(fogmath::pow(c.x * 1.75, c.y), out[1])) << std::hexfloat << c.x * 1.75 << " ^ " << c.y;
  }
}

// log1pAndPow shares one two-lane logarithm: log1p's and pow's bits, whichever path either takes (log1p's
// small-argument path and its residual, pow's special bases and exponents, subnormals, huge logarithms).
TEST(FogMath, Log1pAndPowGiveTheirOwnBits) {
  const double arguments[] = {-0.75, -0x1p-21, 0x1p-19, 1e-6, 0.1, 0.99, 3.0, 1e6, 1e300, -1.0, -2.0, 0.0,
                              kMinSubnormal, kInf, kNaN, 0x1.0000000000001p-1};
  const double bases[] = {1e-3, 0.5, 1.0, 2.0, 7.25, 1e300, kMinSubnormal, kMinNormal, 0.0, -2.0, kInf, kNaN};
  const double exponents[] = {0.1, -2.0, 1.0, -3.75, 0.0, 700.0, -1100.0, 1e-320, 0x1p70, kInf, kNaN};
  for (double x : arguments) {
    for (double base : bases) {
      for (double y : exponents) {
        double out[2];
        fogmath::log1pAndPow(x, base, y, out);
        EXPECT_TRUE(sameValue(fogmath::log1p(x), out[0])) << std::hexfloat << "log1p " << x;
        EXPECT_TRUE(sameValue(fogmath::pow(base, y), out[1])) << std::hexfloat << base << " ^ " << y;
      }
    }
  }
  // The integral's range and the known hard cases of each, side by side.
  const std::size_t pairs = std::min(std::size(kLog1pCases), std::size(kPowCases));
  for (std::size_t i = 0; i < pairs; ++i) {
    const FogMathCase &l = kLog1pCases[i], &p = kPowCases[i];
    double out[2];
    fogmath::log1pAndPow(l.x, p.x, p.y, out);
    EXPECT_TRUE(sameValue(fogmath::log1p(l.x), out[0])) << std::hexfloat << "log1p " << l.x;
    EXPECT_TRUE(sameValue(fogmath::pow(p.x, p.y), out[1])) << std::hexfloat << p.x << " ^ " << p.y;
  }
}

// ---------------------------------------------------------------------------------------------------------
// The error-free transformations the functions and the integral build on, checked directly: a residual
// off by one bit passes through every function unseen while their rounding hides it.

// 2^k for a normal result, from its bits.
double powerOfTwo(int k) { return fromBits(std::uint64_t(0x3ff + k) << 52); }

// x·y − p for normal x, y and p = x·y rounded, in integers: the significands' product has 106 bits, held
// as two 64-bit words. Neither the platform's fma (MinGW's computes with the x87 unit, and rounds under a
// host's 53-bit control word) nor any other floating-point operation takes part, but the last scaling.
double exactResidual(double x, double y, double p) {
  const auto significand = [](double v) { return (bitsOf(v) & 0x000fffffffffffffu) | 0x0010000000000000u; };
  const auto exponent = [](double v) { return int((bitsOf(v) >> 52) & 0x7ff) - 1075; };
  const std::uint64_t a = significand(x), b = significand(y), m = significand(p);
  // a·b = high·2^64 + low, from 32-bit halves.
  const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const std::uint64_t middle = a0 * b1 + a1 * b0; // below 2^54
  const std::uint64_t low = a0 * b0 + (middle << 32);
  const std::uint64_t carry = low < (middle << 32) ? 1 : 0;
  const std::uint64_t high = a1 * b1 + (middle >> 32) + carry;
  // p = m·2^shift in units of the product's last place (shift is 52 or 53, as a·b has 105 or 106 bits).
  const int shift = exponent(p) - exponent(x) - exponent(y);
  EXPECT_TRUE(shift == 52 || shift == 53) << shift;
  const std::uint64_t pLow = m << shift, pHigh = m >> (64 - shift);
  // The difference is below 2^53 in size: its low word, read as signed, is all of it.
  const std::uint64_t differenceLow = low - pLow;
  const std::uint64_t differenceHigh = high - pHigh - (low < pLow ? 1 : 0);
  const auto difference = static_cast<std::int64_t>(differenceLow);
  EXPECT_EQ(differenceHigh, difference < 0 ? ~std::uint64_t(0) : 0) << "p is not x·y rounded";
  // An exact product leaves +0, as a rounded x·y − p would.
  if (difference == 0) return 0.0;
  const double sign = (bitsOf(x) ^ bitsOf(y)) >> 63 ? -1.0 : 1.0;
  return sign * static_cast<double>(difference) * powerOfTwo(exponent(x) + exponent(y));
}

// Significands at the split's edges: the largest and smallest, the bits at the halves' meeting point,
// alternating bits, and some that the split's rounding carries.
constexpr double kSignificandEdges[] = {
    1.0,
    0x1.0000000000001p0,    // 1 + ulp
    0x1.fffffffffffffp0,    // 2 − ulp: every bit set
    0x1.0000004000000p0,    // 1 + 2^-26: the high half's last bit
    0x1.0000002000000p0,    // 1 + 2^-27: the low half's first bit, a tie of the split
    0x1.0000003ffffffp0,    // every low-half bit set beneath the high half's last
    0x1.ffffffe000000p0,    // every bit of the high half
    0x1.5555555555555p0,    // alternating bits
    0x1.aaaaaaaaaaaabp0,
    0x1.8000000000001p0,
    0x1.7ffffffffffffp0,
    0x1.921fb54442d18p0,    // π/2
};

TEST(FogMath, ProductResidualIsExactAtSignificandEdges) {
  // The reference itself, where fma's answer is known: (1 + 2^-52)² = 1 + 2^-51 + 2^-104.
  EXPECT_TRUE(sameValue(0x1p-104, exactResidual(0x1.0000000000001p0, 0x1.0000000000001p0, 0x1.0000000000002p0)));
  EXPECT_TRUE(sameValue(-0x1p-104, exactResidual(-0x1.0000000000001p0, 0x1.0000000000001p0, -0x1.0000000000002p0)));
  int checked = 0;
  for (double a : kSignificandEdges)
    for (double b : kSignificandEdges)
      for (int scale : {-300, -1, 0, 1, 52, 300})
        for (double sign : {1.0, -1.0}) {
          const double x = a * powerOfTwo(scale) * sign, y = b * powerOfTwo(-scale / 2);
          const double p = x * y;
          EXPECT_TRUE(sameValue(exactResidual(x, y, p), fogmath::productResidual(x, y, p)))
              << std::hexfloat << x << " * " << y;
          ++checked;
        }
  EXPECT_EQ(checked, 12 * 12 * 6 * 2);
  // A seeded sweep over whole significands.
  SplitMix64 sequence(0x5eed);
  for (int i = 0; i < 2000; ++i) {
    const double x = fromBits((sequence.next() & 0x800fffffffffffffu) | 0x3ff0000000000000u);
    const double y = fromBits((sequence.next() & 0x800fffffffffffffu) | 0x4330000000000000u);
    EXPECT_TRUE(sameValue(exactResidual(x, y, x * y), fogmath::productResidual(x, y, x * y)))
        << std::hexfloat << x << " * " << y;
  }
}

TEST(FogMath, SumResidualIsExactWhateverTheMagnitudes) {
  const TwoArgumentCase cases[] = {
      {1.0, 0x1p-60, 0x1p-60},                       // wholly lost in the sum
      {0x1p-60, 1.0, 0x1p-60},                       // the same, the small one first
      {1.0, 0x1.8p-53, -0x1p-54},                    // rounded up to even: the residual is negative
      {1.0, 0x1p-53, 0x1p-53},                       // a tie rounded down to even
      {0x1.fffffffffffffp0, 0x1p-53, -0x1p-53},      // a tie that carries into the next binade
      {1e300, -1e300, 0.0},                          // cancelled exactly
      {0x1p1023, 0x1p970, 0x1p970},                  // a tie at the top of the range: nothing overflows
      {kMinSubnormal, 1.0, kMinSubnormal},
      {3.0, -0x1.0000000000001p1, 0x0p0},            // exact: the residual is zero
  };
  for (const auto &c : cases) {
    const double s = c.x + c.y;
    EXPECT_TRUE(sameValue(c.expected, fogmath::sumResidual(c.x, c.y, s))) << std::hexfloat << c.x << " + " << c.y;
    EXPECT_TRUE(sameValue(c.expected, fogmath::sumResidual(c.y, c.x, s))) << std::hexfloat << c.y << " + " << c.x;
  }
}

// ---------------------------------------------------------------------------------------------------------
// The same bits everywhere: on every target, and whatever the x87 control word a host leaves behind.

// m·2^k for |k| ≤ 1074 in SSE2 arithmetic (the C library's ldexp may use the x87 unit): two exact powers of
// two, so that only the second product rounds.
double scaled(double m, int k) {
  const int first = k / 2, second = k - first;
  return m * fromBits(std::uint64_t(0x3ff + first) << 52) * fromBits(std::uint64_t(0x3ff + second) << 52);
}

// A digest of the results over a seeded sweep of each function's domain and of the integral's ranges.
std::uint64_t resultDigest() {
  Fnv1a digest;
  SplitMix64 sequence(0x9e3779b97f4a7c15u);
  const auto spread = [&](double lo, double hi) { return lo + (hi - lo) * sequence.unit(); };
  for (int i = 0; i < 4000; ++i) {
    // One draw a statement: the order in which a call's arguments are evaluated is unspecified, and
    // compilers differ. The order below is the one the digest was first taken in.
    const double wide = spread(-745.5, 710);
    const int near0Exponent = -int(spread(0, 60));
    const double near0 = scaled(spread(-1, 1), near0Exponent);
    const int heightExponent = int(spread(-10, 20));
    const double height = scaled(spread(1, 2), heightExponent);
    const double e = spread(-10, 10);
    digest.add(fogmath::exp(wide));
    digest.add(fogmath::exp(near0));
    digest.add(fogmath::expm1(wide));
    digest.add(fogmath::expm1(near0));
    digest.add(fogmath::log(height));
    const int logExponent = int(spread(-1074, 1024));
    digest.add(fogmath::log(scaled(spread(1, 2), logExponent)));
    digest.add(fogmath::log1p(near0));
    digest.add(fogmath::log1p(spread(-1, 1e6)));
    digest.add(fogmath::pow(height, e));
    double pair[2];
    fogmath::powTwoBases(height, height * spread(0.5, 2), e, pair);
    digest.add(pair[0]);
    digest.add(pair[1]);
    const int powExponent = int(spread(-1074, 1024));
    digest.add(fogmath::pow(scaled(spread(1, 2), powExponent), wide / 512));
    digest.add(fogmath::averageDecay(spread(0, 0.25)));
    digest.add(fogmath::averageDecay(wide));
  }
  for (const auto &c : kPowCases) digest.add(fogmath::pow(c.x, c.y));
  for (const auto &c : kExpCases) digest.add(fogmath::exp(c.x));
  return digest.value();
}

// The native build's digest, which every build must reproduce. After a deliberate change to the functions'
// results, the new value comes from the native build (the accuracy program says whether the change is sound).
constexpr std::uint64_t kResultDigest = 0x27bad9c54698afd7u;

TEST(FogMath, SameResultsOnEveryTarget) { EXPECT_EQ(resultDigest(), kResultDigest) << std::hex << resultDigest(); }

#if defined(__i386__) || defined(__x86_64__)
TEST(FogMath, ResultsIgnoreTheX87ControlWord) {
  const std::uint64_t expected = resultDigest();
  const FloatingPointWords saved = FloatingPointWords::ofThisThread();
  // 53-bit precision (the usual Windows host), 64-bit precision (a MinGW program's start-up), and 24-bit
  // precision with rounding towards zero, which no SSE2 arithmetic may notice.
  for (std::uint16_t word : {std::uint16_t(0x27f), std::uint16_t(0x37f), std::uint16_t(0xc7f)}) {
    FloatingPointWords{word, saved.mxcsr}.restoreOnThisThread();
    const std::uint64_t digest = resultDigest();
    saved.restoreOnThisThread();
    EXPECT_EQ(digest, expected) << "x87 control word " << std::hex << word;
  }
}
#endif

// A host may run with flush-to-zero and denormals-are-zero set in the MXCSR: then subnormal inputs count
// as zero and subnormal results become zero, but nothing on the way to a normal result is subnormal, so
// every normal input with a normal result keeps its bits.
TEST(FogMath, NormalResultsIgnoreFlushToZero) {
  const auto normal = [](double v) { return v != 0 && std::fabs(v) >= kMinNormal; };
  const FloatingPointWords saved = FloatingPointWords::ofThisThread();
  int compared = 0;
  const auto expectSame = [&](double expected, auto compute) {
    FloatingPointWords{saved.x87ControlWord, saved.mxcsr | kMxcsrFlushToZero | kMxcsrDenormalsAreZero}
        .restoreOnThisThread();
    const double flushed = compute();
    saved.restoreOnThisThread();
    if (normal(expected)) {
      ++compared;
      EXPECT_TRUE(sameValue(expected, flushed));
    }
  };
  const struct {
    const FogMathCase *begin, *end;
    double (*f)(const FogMathCase &);
    bool twoArguments; // pow: its exponent must be normal too
  } functions[] = {
      {std::begin(kExpCases), std::end(kExpCases), [](const FogMathCase &c) { return fogmath::exp(c.x); }, false},
      {std::begin(kLogCases), std::end(kLogCases), [](const FogMathCase &c) { return fogmath::log(c.x); }, false},
      {std::begin(kLog1pCases), std::end(kLog1pCases), [](const FogMathCase &c) { return fogmath::log1p(c.x); },
       false},
      {std::begin(kExpm1Cases), std::end(kExpm1Cases), [](const FogMathCase &c) { return fogmath::expm1(c.x); },
       false},
      {std::begin(kAverageDecayCases), std::end(kAverageDecayCases),
       [](const FogMathCase &c) { return fogmath::averageDecay(c.x); }, false},
      {std::begin(kPowCases), std::end(kPowCases), [](const FogMathCase &c) { return fogmath::pow(c.x, c.y); }, true},
  };
  for (const auto &function : functions)
    for (const FogMathCase *c = function.begin; c != function.end; ++c)
      if (normal(c->x) && (!function.twoArguments || normal(c->y)))
        expectSame(function.f(*c), [&] { return function.f(*c); });
  EXPECT_GT(compared, 900);
}

}  // namespace
