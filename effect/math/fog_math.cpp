#include "effect/math/fog_math.h"

// The rare paths of the fog math, out of line: special values, overflow, underflow and subnormals.

namespace fogmath {
namespace detail {

// The rare paths' values; the functions fog_math_core.h declares hand them over in XMM registers.
namespace {
namespace value {

// e^x = 2^(k/128)·(1 + tmp) where 2^(k/128) needs rescaling: overflow above, subnormal results below.
[[gnu::always_inline]] inline double expScaled(double tmp, std::int32_t k) {
  if (k > 0) {
    // The result may overflow: scale down by 2^1009 and multiply back, so that only the last product rounds.
    const double scale = expScaleOf(k, -1009);
    return 0x1p1009 * (scale + scale * tmp);
  }
  // The result may be subnormal: compute it at 2^1022 times its size, then round once, on the subnormal
  // grid, by adding 1 (whose ulp is that grid's spacing scaled by 2^1022).
  const double scale = expScaleOf(k, 1022);
  double y = scale + scale * tmp;
  if (y < 1.0) {
    double lo = scale - y + scale * tmp;
    const double hi = 1.0 + y;
    lo = 1.0 - hi + y + lo;
    y = (hi + lo) - 1.0;
    // The grid's rounding of a tiny value is +0, never −0.
    if (y == 0) return 0;
  }
  return 0x1p-1022 * y;
}

[[gnu::always_inline]] inline double expOutside(double x, double tail) {
  const std::uint32_t exponentField = exponentFieldOf(x);
  // e^x rounds to 1 (both signs of zero and the subnormals included).
  if (exponentField < 0x3ff - 54) return 1.0 + x;
  if (exponentField == 0x7ff) return bitsOf(x) == bitsOf(-kInfinity) ? 0.0 : x + x;  // ±∞, NaN
  if (exponentField >= 0x3ff + 10) return x < 0 ? 0x1p-1000 * 0x1p-1000 : 0x1p1000 * 0x1p1000;  // |x| ≥ 1024
  std::int32_t k;
  const double tmp = expPolynomial<true>(x, tail, k);
  return expScaled(tmp, k);
}

// 0: y is not an integer, 1: an odd one, 2: an even one (as are ±∞ and every |y| ≥ 2^53).
[[gnu::always_inline]] inline int integerKindOf(double y) {
  const std::uint64_t bits = bitsOf(y);
  const int exponent = int(bits >> 52 & 0x7ff) - 0x3ff;
  if (exponent > 52) return 2;
  if (exponent < 0) return y == 0 ? 2 : 0; // GCOVR_EXCL_BR_LINE: powOutside has answered y = 0 before
  const std::uint64_t unit = std::uint64_t(1) << (52 - exponent);
  if (bits & (unit - 1)) return 0;
  return bits & unit ? 1 : 2;
}

// Everything but x > 0 normal with y a normal number under 2^63: the C standard's special values.
[[gnu::always_inline]] inline double powOutside(double x, double y) {
  if (y == 0) return 1;  // x^±0 = 1, even for a NaN x
  if (x == 1) return 1;  // 1^y = 1, even for a NaN y
  if (x != x || y != y) return x + y;
  const int kind = integerKindOf(y);
  const bool negative = bitsOf(x) >> 63;
  const bool negativeResult = negative && kind == 1;
  const double ax = negative ? -x : x;
  if (ax == 0 || ax == kInfinity) {
    // 0^y and ∞^y: 0 or ∞, negative only for a negative x and an odd integer y.
    const bool infinite = (ax == 0) == (y < 0);
    const double magnitude = infinite ? kInfinity : 0.0;
    return negativeResult ? -magnitude : magnitude;
  }
  if (y == kInfinity || y == -kInfinity) {
    if (ax == 1) return 1;  // (−1)^±∞ = 1
    return (ax < 1) == (y < 0) ? kInfinity : 0.0;
  }
  // A negative base with a non-integer power has no real value.
  if (negative && kind == 0) return kNaN;
  double magnitude;
  if (exponentFieldOf(y) >= 0x3ff + 63) {
    // |y| ≥ 2^63 (an even integer): |y·ln|x|| > 2^10 unless |x| = 1, so the power overflows or underflows.
    magnitude = ax == 1 ? 1.0 : (ax > 1) == (y > 0) ? 0x1p1000 * 0x1p1000 : 0x1p-1000 * 0x1p-1000;
  } else if (exponentFieldOf(ax) == 0) {
    magnitude = powPositive(ax * 0x1p52, y, -52);  // a subnormal base, scaled to a normal one
  } else {
    magnitude = powPositive(ax, y, 0);
  }
  return negativeResult ? -magnitude : magnitude;
}

[[gnu::always_inline]] inline double logOutside(double x) {
  if (x == 0) return -kInfinity;
  if (x != x) return x + x;
  if (x < 0) return kNaN;
  if (x == kInfinity) return x;
  return logWide<false>(x * 0x1p52, -52, 0.0).hi;  // subnormal: scaled to a normal number
}

[[gnu::always_inline]] inline double log1pOutside(double x) {
  if (x != x) return x + x;
  if (x == -1.0) return -kInfinity;
  if (x < -1.0) return kNaN;
  return x;  // +∞, and tiny x: ln(1 + x) = x − x²/2 rounds to x (±0 and subnormals included)
}

[[gnu::always_inline]] inline double expm1Outside(double x) {
  if (exponentFieldOf(x) < 0x3ff - 54) return x;  // e^x − 1 = x + x²/2 rounds to x (±0, subnormals)
  if (x != x) return x + x;
  if (x < 0) return -1.0;  // e^x < 2^-700 (−∞ included)
  return fogmath::exp(x);  // x ≥ 512: the 1 is far below e^x's ulp (and +∞, overflow)
}

// Under this, −ln of the largest double, e^|s| overflows while (e^|s| − 1)/|s| does not (down to −716.35);
// the 1 is far below e^|s|'s ulp.
constexpr double kAverageDecayBeyondExp = -0x1.62e42fefa39efp+9;

[[gnu::always_inline]] inline double averageDecayOutside(double s) {
  if (s == -kInfinity) return kInfinity;  // (e^∞ − 1)/∞
  if (s < kAverageDecayBeyondExp) {
    // e^|s|/|s| = 2^1023·(e^t/|s|), t = |s| − 1023·ln2 as head (exact: Sterbenz, and k·kLn2Hi is exact) and
    // tail; only the last product can overflow, and then the quotient does too.
    const double t = -s - 1023 * kLn2Hi;
    return 0x1p1023 * (expWide<true>(t, -1023 * kLn2Lo) / -s);
  }
  // No cancellation here: s < 0 gives (e^|s| − 1)/|s| > 1, s > 1/8 a quotient of two values that keep their
  // bits. NaN stays NaN, +∞ gives 1/∞ = 0.
  return -fogmath::expm1(-s) / s;
}

}  // namespace value
}  // namespace

XmmDouble expOutside(double x, double tail) { return inXmm(value::expOutside(x, tail)); }
XmmDouble powOutside(double x, double y) { return inXmm(value::powOutside(x, y)); }
XmmDouble logOutside(double x) { return inXmm(value::logOutside(x)); }
XmmDouble log1pOutside(double x) { return inXmm(value::log1pOutside(x)); }
XmmDouble expm1Outside(double x) { return inXmm(value::expm1Outside(x)); }
XmmDouble averageDecayOutside(double s) { return inXmm(value::averageDecayOutside(s)); }

}  // namespace detail
}  // namespace fogmath
