#include "effect/math/fog_math.h"

#include <cstdint>
#include <cstring>

#include "effect/math/fog_math_tables.h"

// Every function reduces its argument with a table of 128 entries and a short polynomial, and carries the
// parts that would lose bits as a head and a tail (double-double). There is no FMA: exact products come from
// Dekker's split, exact sums from two-sum. All arithmetic is plain double in round-to-nearest; the code
// relies on the compiler keeping each operation as written (-ffp-contract=off, no -ffast-math).

namespace fogmath {
namespace {

using namespace tables;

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
// The sign, the exponent and the top 20 bits of the fraction: enough to classify and reduce, and a 32-bit
// word is cheaper than a 64-bit one on the 32-bit targets.
std::uint32_t highWordOf(double x) { return std::uint32_t(bitsOf(x) >> 32); }
std::uint32_t exponentFieldOf(double x) { return highWordOf(x) >> 20 & 0x7ff; }

constexpr double kInfinity = __builtin_huge_val();
constexpr double kNaN = __builtin_nan("");

// a·b = p + productResidual(a, b, p) exactly (Dekker), for products far from overflow and underflow.
double productResidual(double a, double b, double p) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1: splits a double into two halves of 26 bits
  const double ca = kSplit * a, aHigh = ca - (ca - a), aLow = a - aHigh;
  const double cb = kSplit * b, bHigh = cb - (cb - b), bLow = b - bHigh;
  return ((aHigh * bHigh - p) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}
// a + b = s + sumResidual(a, b, s) exactly (Knuth's two-sum), whatever the magnitudes.
double sumResidual(double a, double b, double s) {
  const double bVirtual = s - a;
  return (a - (s - bVirtual)) + (b - bVirtual);
}
// The same when |big| ≥ |small| or big = 0 (Dekker's fast two-sum).
double quickSumResidual(double big, double small, double s) { return (big - s) + small; }

// hi + lo, hi the rounded sum and |lo| ≤ ulp(hi) (roughly): a value with about 100 significant bits.
struct Wide {
  double hi, lo;
};

// ---------------------------------------------------------------------------------------------------------
// ln x for x > 0 normal (bias is added to x's exponent: subnormals come scaled by 2^52), as a head and a
// tail with a relative error under 2^-68: pow needs it to keep y·ln x exact to 2^-60 up to |y·ln x| = 745.
// With a residual: ln(x + residual) for |residual| ≤ ulp(x), which log1p needs for 1 + x's rounding.
template <bool kWithResidual>
[[gnu::always_inline]] inline Wide logWide(double x, int bias, double residual) {
  const std::uint64_t bits = bitsOf(x);
  const std::uint32_t high = std::uint32_t(bits >> 32), low = std::uint32_t(bits);
  // x = 2^k·z with z in [z0, 2·z0): the offset puts the exponent step at z0 instead of 1.
  const std::uint32_t offset = high - kLogOffsetHigh;
  const LogEntry &entry = kLogTable[offset >> (20 - kLogTableBits) & ((1u << kLogTableBits) - 1)];
  const int k = (std::int32_t(offset) >> 20) + bias;
  const std::uint32_t zHighWord = high - (offset & 0xfff00000u);
  const double z = fromBits(std::uint64_t(zHighWord) << 32 | low);
  // z = zHigh + zLow with zHigh z rounded to 21 bits: zHigh·invc − 1 is then exact with at most 26 bits (invc
  // has 13), and so is zLow·invc (32 + 13 bits). Their sum r is z·invc − 1 up to the final rounding.
  const double zHigh = fromBits(std::uint64_t(zHighWord + (low >> 31)) << 32);
  const double zLow = z - zHigh;
  const double rHigh = zHigh * entry.invc - 1;
  const double rLow = zLow * entry.invc;
  const double kd = k;
  // k·ln2Hi, logcHigh and rHigh all lie on the grid 2^-42 and their sum stays under 2^10: exact.
  const double linearHead = kd * kLn2Hi + entry.logcHigh + rHigh;
  // Now the head can only be 0 or far above rLow and r²/2 (the generator checks it): fast two-sums.
  const double withLow = linearHead + rLow;
  const double withLowResidual = quickSumResidual(linearHead, rLow, withLow);
  const double squareHead = -0.5 * rHigh * rHigh;  // exact: rHigh has at most 26 bits
  const double hi = withLow + squareHead;
  const double squareResidual = quickSumResidual(withLow, squareHead, hi);
  // ln(1 + r) − r + r²/2 at r rounded: its rounding moves r³/3 by far less than 2^-70.
  const double r = rHigh + rLow;
  const double r2 = r * r;
  const double cubicAndUp =
      r * r2 * ((kLogC3 + r * kLogC4) + r2 * (kLogC5 + r * kLogC6) + r2 * r2 * ((kLogC7 + r * kLogC8) + r2 * kLogC9));
  // The rest of −r²/2 = −rHigh²/2 − rLow·(rHigh + rLow/2), and the tails of k·ln2 and ln(1/invc).
  double lo = (kd * kLn2Lo + entry.logcLow) + (withLowResidual + squareResidual) - rLow * (rHigh + 0.5 * rLow) +
              cubicAndUp;
  if (kWithResidual) {
    // ln(x + δ) = ln x + δ/x + O((δ/x)²), and 1/x = 2^-k·invc/(1 + r) ≈ 2^-k·invc·(1 − r) to 2^-16.
    // 2^-k as a double: k > 1000 only for x > 2^1000, where δ/x is far below anything that counts.
    const int exponent = k > 1000 ? 1000 : k;
    const double inverseScale = fromBits(std::uint64_t(0x3ff - exponent) << 52);
    lo += residual * inverseScale * entry.invc * (1 - r);
  }
  // Renormalised, |lo| ≤ ulp(hi)/2: lo can reach 2^-18·|hi|, and y·lo must stay a small tail in pow.
  const double sum = hi + lo;
  return {sum, quickSumResidual(hi, lo, sum)};
}

// ---------------------------------------------------------------------------------------------------------
// e^(x + tail) for |tail| ≤ 2^-40·|x|: 2^(k/128)·e^r, r = x − k·ln2/128 + tail, |r| ≤ ln2/256.

// e^x on the range where 2^(k/128) needs rescaling: overflow above, subnormal results below. scaleBits are
// 2^(k/128)'s bits with the exponent field possibly out of range; result = scale·(1 + tmp).
double expScaled(double tmp, std::uint64_t scaleBits, std::int32_t k) {
  if (k > 0) {
    // The result may overflow: scale down by 2^1009 and multiply back, so that only the last product rounds.
    const double scale = fromBits(scaleBits - (std::uint64_t(1009) << 52));
    return 0x1p1009 * (scale + scale * tmp);
  }
  // The result may be subnormal: compute it at 2^1022 times its size, then round once, on the subnormal
  // grid, by adding 1 (whose ulp is that grid's spacing scaled by 2^1022).
  const double scale = fromBits(scaleBits + (std::uint64_t(1022) << 52));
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

// The reduction shared by exp, pow and expm1: k and the entry for 2^(k/128).
struct ExpReduction {
  double kd;                // k as a double
  std::int32_t k;           // the same as an integer
  const ExpEntry *entry;    // 2^((k mod 128)/128)
  std::uint64_t scaleBits;  // the bits of 2^(k/128)'s head, exponent field unchecked
};
[[gnu::always_inline]] inline ExpReduction reduceExp(double x) {
  // x·128/ln2 + 1.5·2^52 rounds to an integer (round-to-nearest); the low word of its bits is k.
  const double shifted = x * kInvLn2N + kExpShift;
  const std::int32_t k = std::int32_t(std::uint32_t(bitsOf(shifted)));
  const ExpEntry &entry = kExpTable[k & ((1 << kExpTableBits) - 1)];
  // k ≥ 0 adds its exponent 2^(k >> 7) to the bits; k < 0 the same, modulo 2^64.
  const std::uint64_t scaleBits = bitsOf(entry.hi) + (std::uint64_t(std::int64_t(k >> kExpTableBits)) << 52);
  return {shifted - kExpShift, k, &entry, scaleBits};
}

template <bool kWithTail>
[[gnu::always_inline]] inline double expWide(double x, double tail) {
  const std::uint32_t exponentField = exponentFieldOf(x);
  // 2^-54 ≤ |x| < 512 needs no care at all; anything else is settled in the branch.
  constexpr std::uint32_t kTiny = 0x3ff - 54, kLarge = 0x3ff + 9, kHuge = 0x3ff + 10;
  if (__builtin_expect(exponentField - kTiny >= kLarge - kTiny, 0)) {
    // e^x rounds to 1 (both signs of zero and the subnormals included).
    if (exponentField < kTiny) return 1.0 + x;
    if (exponentField >= kHuge) {
      if (exponentField == 0x7ff) return bitsOf(x) == bitsOf(-kInfinity) ? 0.0 : x + x;  // ±∞, NaN
      return x < 0 ? 0x1p-1000 * 0x1p-1000 : 0x1p1000 * 0x1p1000;  // |x| ≥ 1024: underflow, overflow
    }
  }
  const ExpReduction reduction = reduceExp(x);
  const double kd = reduction.kd;
  // x − k·Ln2HiN is exact (Sterbenz: both lie within a factor 2 or k = 0); the rest rounds at 2^-62·|r|.
  double r = (x - kd * kLn2HiN) - kd * kLn2LoN;
  if (kWithTail) r += tail;
  // e^r − 1 on |r| ≤ ln2/256: degree 5, error ≤ 2^-60.7; with 2^(k/128)'s tail it makes tmp.
  const double r2 = r * r;
  const double tmp = reduction.entry->tail + r + r2 * (kExpC2 + r * kExpC3) + r2 * r2 * (kExpC4 + r * kExpC5);
  if (__builtin_expect(exponentField >= kLarge, 0)) return expScaled(tmp, reduction.scaleBits, reduction.k);
  const double scale = fromBits(reduction.scaleBits);
  return scale + scale * tmp;
}

// ---------------------------------------------------------------------------------------------------------
// x^y.

// 0: y is not an integer, 1: an odd one, 2: an even one (as are ±∞ and every |y| ≥ 2^53).
int integerKindOf(double y) {
  const std::uint64_t bits = bitsOf(y);
  const int exponent = int(bits >> 52 & 0x7ff) - 0x3ff;
  if (exponent > 52) return 2;
  if (exponent < 0) return y == 0 ? 2 : 0;
  const std::uint64_t unit = std::uint64_t(1) << (52 - exponent);
  if (bits & (unit - 1)) return 0;
  return bits & unit ? 1 : 2;
}

// x^y = e^(y·ln x) for x > 0 normal (scaled by 2^-bias), y finite with |y| < 2^63: y·ln x is carried as a
// head and a tail, so its error stays under 2^-60 wherever e^(y·ln x) is a normal double.
[[gnu::always_inline]] inline double powPositive(double x, double y, int bias) {
  const Wide logX = logWide<false>(x, bias, 0);
  // |y·ln x| < 2^73: the split products stay far from overflow.
  const double head = y * logX.hi;
  const double tail = y * logX.lo + productResidual(y, logX.hi, head);
  return expWide<true>(head, tail);
}

// Everything but x > 0 normal with y a normal number under 2^63: the C standard's special values.
double powSpecial(double x, double y) {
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

}  // namespace

double exp(double x) { return expWide<false>(x, 0); }

double log(double x) {
  const std::uint64_t bits = bitsOf(x);
  // Positive normal x takes the common path; zero, negative, subnormal, ∞ and NaN the branch.
  constexpr std::uint64_t kSmallest = std::uint64_t(0x001) << 52, kInfinityBits = std::uint64_t(0x7ff) << 52;
  if (__builtin_expect(bits - kSmallest >= kInfinityBits - kSmallest, 0)) {
    if (x == 0) return -kInfinity;
    if (x != x) return x + x;
    if (bits >> 63) return kNaN;
    if (x == kInfinity) return x;
    return logWide<false>(x * 0x1p52, -52, 0).hi;  // subnormal
  }
  return logWide<false>(x, 0, 0).hi;
}

double log1p(double x) {
  // −1 < x < ∞ with |x| ≥ 2^-60 takes the common path (NaN fails the first test).
  if (__builtin_expect(!(x > -1.0) || x == kInfinity || exponentFieldOf(x) < 0x3ff - 60, 0)) {
    if (x != x) return x + x;
    if (x == -1.0) return -kInfinity;
    if (x < -1.0) return kNaN;
    return x;  // +∞, and tiny x: ln(1 + x) = x − x²/2 rounds to x (±0 and subnormals included)
  }
  // |x| < 2^-20: 1 + x would lose most of x's bits, and the result would come from the cancellation of ln s
  // and the residual's share. ln(1 + x) = x − x²/2 + x³/3 − x⁴/4 instead: the truncation is under 2^-80·|x|.
  if (exponentFieldOf(x) < 0x3ff - 20) return x + x * x * (-0.5 + x * (kLogC3 + x * kLogC4));
  // 1 + x = s + residual exactly; s ≥ 2^-53 is normal.
  const double s = 1.0 + x;
  const double residual = sumResidual(1.0, x, s);
  return logWide<true>(s, 0, residual).hi;
}

double expm1(double x) {
  const std::uint32_t exponentField = exponentFieldOf(x);
  constexpr std::uint32_t kTiny = 0x3ff - 54, kLarge = 0x3ff + 9;
  if (__builtin_expect(exponentField - kTiny >= kLarge - kTiny, 0)) {
    if (exponentField < kTiny) return x;  // e^x − 1 = x + x²/2 rounds to x (±0 and subnormals included)
    if (x != x) return x + x;
    if (x < 0) return -1.0;  // e^x < 2^-700 (−∞ included)
    return exp(x);           // x ≥ 512: the 1 is far below e^x's ulp (and +∞, overflow)
  }
  // e^x − 1 = 2^(k/128)·(1 + tail)·e^r − 1 with r = rHigh + rLow. The result can be as small as r itself
  // (at k = 0) or ~1/400 against terms near 1 (small k): every part that is not exact is kept as a tail.
  const ExpReduction reduction = reduceExp(x);
  const double kd = reduction.kd;
  const double rHigh = x - kd * kLn2HiN;  // exact, as in exp
  const double rLow = -kd * kLn2LoN;
  const double r = rHigh + rLow;
  // e^r − 1 − r on |r| ≤ ln2/256: degree 6, error ≤ 2^-72 (relative to the result at worst 2^-63).
  const double r2 = r * r;
  const double quadraticAndUp =
      r2 * ((kExpm1D2 + r * kExpm1D3) + r2 * ((kExpm1D4 + r * kExpm1D5) + r2 * kExpm1D6));
  const double small = rLow + quadraticAndUp;  // e^r − 1 = rHigh + small
  // 2^(k/128) = scale·(1 + tail), and scale·(1 + tail)·(1 + rHigh + small) − 1 =
  //   (scale − 1) + scale·rHigh + scale·(small + tail·(1 + rHigh + small)).
  const double scale = fromBits(reduction.scaleBits);
  const double scaleMinusOne = scale - 1;
  const double scaleMinusOneResidual = sumResidual(scale, -1.0, scaleMinusOne);
  const double linear = scale * rHigh;
  const double linearResidual = productResidual(scale, rHigh, linear);
  const double rest = scale * (small + reduction.entry->tail * (1 + rHigh + small));
  // scale − 1 and scale·rHigh may cancel to ~half of either: their sum exactly, then all tails at once.
  const double head = scaleMinusOne + linear;
  const double headResidual = sumResidual(scaleMinusOne, linear, head);
  return head + (((headResidual + scaleMinusOneResidual) + linearResidual) + rest);
}

double pow(double x, double y) {
  // x > 0 normal and y normal with |y| < 2^63 take the common path.
  const std::uint32_t xHigh = highWordOf(x), yExponent = exponentFieldOf(y);
  if (__builtin_expect(xHigh - 0x00100000u >= 0x7ff00000u - 0x00100000u || yExponent - 1 >= 0x3ff + 63 - 1, 0))
    return powSpecial(x, y);
  return powPositive(x, y, 0);
}

}  // namespace fogmath
