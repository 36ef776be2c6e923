#pragma once

// The common paths of fog_math.h's functions, inline: on the 32-bit targets a call costs as much as exp itself
// (the position-independent code's base register, arguments and result through memory and the x87 stack).
// The rare paths (special values, overflow, underflow, subnormals) stay out of line, in fog_math.cpp.
//
// Every function reduces its argument with a table of 128 entries and a short polynomial, and carries the
// parts that would lose bits as a head and a tail (double-double). There is no FMA: exact products come from
// splitting the factors, exact sums from two-sum. All arithmetic is plain double in round-to-nearest; the
// code relies on the compiler keeping each operation as written (-ffp-contract=off, no -ffast-math).

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "effect/math/fog_math_tables.h"

namespace fogmath {
namespace detail {

using namespace tables;

// The bit manipulations stay in SSE2 registers: on the 32-bit targets a double's words passed through memory
// cost a failed store forwarding each (more than the whole polynomial).
inline std::uint64_t bitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}
// The sign, the exponent and the top 20 bits of the fraction: enough to classify and reduce.
inline std::uint32_t highWordOf(double x) {
  return std::uint32_t(_mm_cvtsi128_si32(_mm_srli_epi64(_mm_castpd_si128(_mm_set_sd(x)), 32)));
}
inline std::uint32_t exponentFieldOf(double x) { return highWordOf(x) >> 20 & 0x7ff; }
// x's bits plus word·2^32, modulo 2^64: adds to the exponent field, or replaces it.
inline double addToHighWord(double x, std::uint32_t word) {
  const __m128i shifted = _mm_slli_epi64(_mm_cvtsi32_si128(std::int32_t(word)), 32);
  return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(_mm_set_sd(x)), shifted)));
}
// 2^e for −1022 ≤ e ≤ 1023.
inline double powerOfTwo(int e) { return addToHighWord(0.0, std::uint32_t(0x3ff + e) << 20); }
// x with the low 27 bits of its fraction cleared: a head of 26 bits whose products with another are exact.
inline double headOf(double x) {
  const __m128d mask = _mm_castsi128_pd(_mm_set_epi32(0, 0, -1, -(1 << 27)));
  return _mm_cvtsd_f64(_mm_and_pd(_mm_set_sd(x), mask));
}

// The two-lane forms: powTwoBases raises two bases to one shared exponent in both lanes of SSE2 registers,
// with the very operations of the one-lane form, so that each lane's result has the one-lane form's bits.
using Pair = __m128d;
using PairWords = std::uint32_t __attribute__((vector_size(16)));  // lanes 0 and 1 belong to the doubles
using PairSignedWords = std::int32_t __attribute__((vector_size(16)));

inline PairWords highWordsOf(Pair x) {
  return PairWords(_mm_shuffle_epi32(_mm_castpd_si128(x), _MM_SHUFFLE(3, 3, 3, 1)));
}
inline std::uint32_t highWordsOf(double x) { return highWordOf(x); }
// The low words, as signed integers.
inline PairSignedWords lowWordsOf(Pair x) {
  return PairSignedWords(_mm_shuffle_epi32(_mm_castpd_si128(x), _MM_SHUFFLE(2, 2, 2, 0)));
}
inline std::int32_t lowWordsOf(double x) { return _mm_cvtsi128_si32(_mm_castpd_si128(_mm_set_sd(x))); }
inline Pair addToHighWord(Pair x, PairWords words) {
  const __m128i shifted = _mm_unpacklo_epi32(_mm_setzero_si128(), __m128i(words));
  return _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(x), shifted));
}
// The signed top 12 bits of a word, as a double.
inline double topBitsOf(std::uint32_t word) { return std::int32_t(word) >> 20; }
inline Pair topBitsOf(PairWords words) { return _mm_cvtepi32_pd(__m128i(PairSignedWords(words) >> 20)); }
inline Pair headOf(Pair x) {
  const __m128d mask = _mm_castsi128_pd(_mm_set_epi32(-1, -(1 << 27), -1, -(1 << 27)));
  return _mm_and_pd(x, mask);
}
// A field of the table entries the lanes' indices pick.
template <typename Entry, std::size_t N>
inline double gather(const Entry (&table)[N], std::uint32_t index, double Entry::*field) {
  return table[index].*field;
}
template <typename Entry, std::size_t N, typename Words>
inline Pair gather(const Entry (&table)[N], Words index, double Entry::*field) {
  return _mm_set_pd(table[index[1]].*field, table[index[0]].*field);
}

// The tests that send arguments to the rare paths, one of each, so that the one-lane and two-lane forms
// agree bit for bit on what takes the common path (NaN never does):
// x is not a positive normal double (log, pow's base);
inline bool outsidePositiveNormal(double x) { return highWordOf(x) - 0x00100000u >= 0x7ff00000u - 0x00100000u; }
// y is not a normal double under 2^63 in magnitude (pow's exponent);
inline bool outsidePowExponent(double y) { return exponentFieldOf(y) - 1 >= 0x3ff + 63 - 1; }
// x's exponent field lies outside 2^-54 ≤ |x| < 512 (exp, expm1).
inline bool outsideExpWindow(std::uint32_t exponentField) {
  constexpr std::uint32_t kTiny = 0x3ff - 54, kLarge = 0x3ff + 9;
  return exponentField - kTiny >= kLarge - kTiny;
}

inline constexpr double kInfinity = __builtin_huge_val();
inline constexpr double kNaN = __builtin_nan("");

// a·b = p + productResidual(a, b, p) exactly (Dekker), for products far from overflow and underflow.
inline double productResidual(double a, double b, double p) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1: splits a double into two halves of 26 bits
  const double ca = kSplit * a, aHigh = ca - (ca - a), aLow = a - aHigh;
  const double cb = kSplit * b, bHigh = cb - (cb - b), bLow = b - bHigh;
  return ((aHigh * bHigh - p) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}
// a + b = s + sumResidual(a, b, s) exactly (Knuth's two-sum), whatever the magnitudes.
inline double sumResidual(double a, double b, double s) {
  const double bVirtual = s - a;
  return (a - (s - bVirtual)) + (b - bVirtual);
}
// The same when |big| ≥ |small| or big = 0 (Dekker's fast two-sum).
template <typename V>
inline V quickSumResidual(V big, V small, V s) { return (big - s) + small; }

// hi + lo, hi the rounded sum and |lo| ≤ ulp(hi) (roughly): a value with about 100 significant bits.
template <typename V>
struct Wide {
  V hi, lo;
};

// ---------------------------------------------------------------------------------------------------------
// ln x for x > 0 normal (bias is added to x's exponent: subnormals come scaled by 2^52), as a head and a
// tail with a relative error under 2^-68: pow needs it to keep y·ln x exact to 2^-60 up to |y·ln x| = 745.
// With a residual: ln(x + residual) for |residual| ≤ ulp(x), which log1p needs for 1 + x's rounding.
// V is double, or Pair for two lanes.
template <bool kWithResidual, typename V>
[[gnu::always_inline]] inline Wide<V> logWide(V x, int bias, V residual) {
  // x = 2^k·z with z in [z0, 2·z0): the offset puts the exponent step at z0 instead of 1.
  const auto offset = highWordsOf(x) - kLogOffsetHigh;
  const auto index = offset >> (20 - kLogTableBits) & ((1u << kLogTableBits) - 1);
  const V invc = gather(kLogTable, index, &LogEntry::invc);
  const V kd = topBitsOf(offset) + bias;
  const V z = addToHighWord(x, 0u - (offset & 0xfff00000u));
  // z = zHigh + zLow with zHigh z rounded to a multiple of 2^-20 (at most 21 bits): zHigh·invc − 1 is then
  // exact with at most 26 bits (invc has 13), and so is zLow·invc (32 + 13 bits). Their sum r is z·invc − 1
  // up to the final rounding.
  constexpr double kRoundTo2PowMinus20 = 0x1.8p32;
  const V zHigh = (z + kRoundTo2PowMinus20) - kRoundTo2PowMinus20;
  const V zLow = z - zHigh;
  const V rHigh = zHigh * invc - 1;
  const V rLow = zLow * invc;
  // k·ln2Hi, logcHigh and rHigh all lie on the grid 2^-42 and their sum stays under 2^10: exact.
  const V linearHead = kd * kLn2Hi + gather(kLogTable, index, &LogEntry::logcHigh) + rHigh;
  // Now the head can only be 0 or far above rLow and r²/2 (the generator checks it): fast two-sums.
  const V withLow = linearHead + rLow;
  const V withLowResidual = quickSumResidual(linearHead, rLow, withLow);
  const V squareHead = -0.5 * rHigh * rHigh;  // exact: rHigh has at most 26 bits
  const V hi = withLow + squareHead;
  const V squareResidual = quickSumResidual(withLow, squareHead, hi);
  // ln(1 + r) − r + r²/2 at r rounded: its rounding moves r³/3 by far less than 2^-70.
  const V r = rHigh + rLow;
  const V r2 = r * r;
  const V cubicAndUp =
      r * r2 * ((kLogC3 + r * kLogC4) + r2 * (kLogC5 + r * kLogC6) + r2 * r2 * ((kLogC7 + r * kLogC8) + r2 * kLogC9));
  // The rest of −r²/2 = −rHigh²/2 − rLow·(rHigh + rLow/2), and the tails of k·ln2 and ln(1/invc).
  V lo = (kd * kLn2Lo + gather(kLogTable, index, &LogEntry::logcLow)) + (withLowResidual + squareResidual) -
         rLow * (rHigh + 0.5 * rLow) + cubicAndUp;
  if constexpr (kWithResidual) {
    // ln(x + δ) = ln x + δ/x + O((δ/x)²), |δ/x| ≤ 2^-52 (a residual comes with a normal x only, bias 0):
    // one division, which waits for nothing but the arguments and so runs beside the polynomial.
    lo += residual / x;
  }
  // Renormalised, |lo| ≤ ulp(hi)/2: lo can reach 2^-18·|hi|, and y·lo must stay a small tail in pow.
  const V sum = hi + lo;
  return {sum, quickSumResidual(hi, lo, sum)};
}

// ---------------------------------------------------------------------------------------------------------
// e^(x + tail) for |tail| ≤ 2^-25·|x|: 2^(k/128)·e^r, r = x − k·ln2/128 + tail, |r| ≤ ln2/256 + 2^-15.4.

// The reduction shared by exp, pow and expm1: k = round(x·128/ln2), returned, and k as a double. (Scalars
// only, here and below: the compiler keeps a returned aggregate in memory, which costs a failed store
// forwarding per field.)
template <typename V>
[[gnu::always_inline]] inline auto reduceExp(V x, V &kd) {
  // x·128/ln2 + 1.5·2^52 rounds to an integer (round-to-nearest); the low word of its bits is k.
  const V shifted = x * kInvLn2N + kExpShift;
  kd = shifted - kExpShift;
  return lowWordsOf(shifted);
}
// The index of 2^((k mod 128)/128) = hi·(1 + tail).
inline std::uint32_t expIndexOf(std::int32_t k) { return std::uint32_t(k) & ((1u << kExpTableBits) - 1); }
inline PairWords expIndexOf(PairSignedWords k) { return PairWords(k) & ((1u << kExpTableBits) - 1); }
// 2^(k/128)'s head times 2^adjust, for a normal 2^(k/128)·2^adjust.
inline double expScaleOf(std::int32_t k, int adjust) {
  return addToHighWord(kExpTable[expIndexOf(k)].hi, std::uint32_t((k >> kExpTableBits) + adjust) << 20);
}
inline Pair expScaleOf(PairSignedWords k, int adjust) {
  return addToHighWord(gather(kExpTable, expIndexOf(k), &ExpEntry::hi), PairWords((k >> kExpTableBits) + adjust) << 20);
}

// e^(x + tail) = 2^(k/128)·(1 + tmp): returns tmp, and k.
template <bool kWithTail, typename V, typename Words>
[[gnu::always_inline]] inline V expPolynomial(V x, V tail, Words &k) {
  V kd;
  k = reduceExp(x, kd);
  // x − k·Ln2HiN is exact (Sterbenz: both lie within a factor 2 or k = 0); the rest rounds at 2^-62·|r|.
  V r = (x - kd * kLn2HiN) - kd * kLn2LoN;
  if constexpr (kWithTail) r += tail;
  // e^r − 1 on |r| ≤ 0.00274: degree 5, error ≤ 2^-60.6; with 2^(k/128)'s tail it makes tmp.
  const V r2 = r * r;
  return gather(kExpTable, expIndexOf(k), &ExpEntry::tail) + r + r2 * (kExpC2 + r * kExpC3) +
         r2 * r2 * (kExpC4 + r * kExpC5);
}

// e^(x + tail) outside 2^-54 ≤ |x| < 512: rounds to 1, overflows, underflows, or needs rescaling.
double expOutside(double x, double tail);

template <bool kWithTail>
[[gnu::always_inline]] inline double expWide(double x, double tail) {
  // 2^-54 ≤ |x| < 512 needs no care at all; anything else is settled out of line.
  if (__builtin_expect(outsideExpWindow(exponentFieldOf(x)), 0)) return expOutside(x, tail);
  std::int32_t k;
  const double tmp = expPolynomial<kWithTail>(x, tail, k);
  const double scale = expScaleOf(k, 0);
  return scale + scale * tmp;
}

// ---------------------------------------------------------------------------------------------------------
// x^y.

// y·ln x as head + tail for x > 0 normal (scaled by 2^-bias), y finite with |y| < 2^63: the error stays
// under 2^-68·|y·ln x|. Shared by pow and powTwoBases.
template <typename V>
[[gnu::always_inline]] inline V powExponentOf(const Wide<V> &logX, V y, V &tail) {
  // y·ln x = yHigh·lHigh + (yLow·lHigh + y·lLow): the first product is exact (26 bits each), the second,
  // under 2^-25·|y·ln x|, rounds at 2^-78 of it. The tail then widens exp's r by at most 2^-15.4.
  const V yHigh = headOf(y), yLow = y - yHigh;
  const V lHigh = headOf(logX.hi), lLow = (logX.hi - lHigh) + logX.lo;
  tail = yLow * lHigh + y * lLow;
  return yHigh * lHigh;
}
template <typename V>
[[gnu::always_inline]] inline V powExponent(V x, V y, int bias, V &tail) {
  return powExponentOf(logWide<false>(x, bias, V{}), y, tail);
}
// x^y = e^(y·ln x) for x > 0 normal (scaled by 2^-bias), y finite with |y| < 2^63.
[[gnu::always_inline]] inline double powPositive(double x, double y, int bias) {
  double tail;
  const double head = powExponent(x, y, bias, tail);
  return expWide<true>(head, tail);
}

// The C standard's special values, negative bases, subnormal bases and exponents, |y| ≥ 2^63.
double powOutside(double x, double y);
// log of zero, negative numbers, subnormals, ∞ and NaN.
double logOutside(double x);
// log1p of x ≤ −1, |x| < 2^-60, ∞ and NaN.
double log1pOutside(double x);
// expm1 outside 2^-54 ≤ |x| < 512.
double expm1Outside(double x);
// averageDecay outside 0 ≤ s ≤ 1/8, NaN included.
double averageDecayOutside(double s);

}  // namespace detail

[[gnu::always_inline]] inline double exp(double x) { return detail::expWide<false>(x, 0.0); }

[[gnu::always_inline]] inline double log(double x) {
  using namespace detail;
  // Positive normal x takes the common path; zero, negative, subnormal, ∞ and NaN the branch.
  if (__builtin_expect(outsidePositiveNormal(x), 0)) return logOutside(x);
  return logWide<false>(x, 0, 0.0).hi;
}

[[gnu::always_inline]] inline double log1p(double x) {
  using namespace detail;
  // −1 < x < ∞ with |x| ≥ 2^-60 takes the common path (NaN fails the first test).
  if (__builtin_expect(!(x > -1.0) || x == kInfinity || exponentFieldOf(x) < 0x3ff - 60, 0)) return log1pOutside(x);
  // |x| < 2^-20: 1 + x would lose most of x's bits, and the result would come from the cancellation of ln s
  // and the residual's share. ln(1 + x) = x − x²/2 + x³/3 − x⁴/4 instead: the truncation is under 2^-80·|x|.
  if (exponentFieldOf(x) < 0x3ff - 20) return x + x * x * (-0.5 + x * (kLogC3 + x * kLogC4));
  // 1 + x = s + residual exactly; s ≥ 2^-53 is normal.
  const double s = 1.0 + x;
  const double residual = sumResidual(1.0, x, s);
  return logWide<true>(s, 0, residual).hi;
}

[[gnu::always_inline]] inline double expm1(double x) {
  using namespace detail;
  if (__builtin_expect(outsideExpWindow(exponentFieldOf(x)), 0)) return expm1Outside(x);
  // e^x − 1 = 2^(k/128)·(1 + tail)·e^r − 1 with r = rHigh + rLow. The result can be as small as r itself
  // (at k = 0) or ~1/400 against terms near 1 (small k): every part that is not exact is kept as a tail.
  double kd;
  const std::int32_t k = reduceExp(x, kd);
  const double rHigh = x - kd * kLn2HiN;  // exact, as in exp
  const double rLow = -kd * kLn2LoN;
  const double r = rHigh + rLow;
  // e^r − 1 − r on |r| ≤ ln2/256: degree 6, error ≤ 2^-72 (relative to the result at worst 2^-63).
  const double r2 = r * r;
  const double quadraticAndUp =
      r2 * ((kExpC2 + r * kExpC3) + r2 * ((kExpC4 + r * kExpC5) + r2 * kExpC6));
  const double small = rLow + quadraticAndUp;  // e^r − 1 = rHigh + small
  // 2^(k/128) = scale·(1 + tail), and scale·(1 + tail)·(1 + rHigh + small) − 1 =
  //   (scale − 1) + scale·rHigh + scale·(small + tail·(1 + rHigh + small)).
  const double scale = expScaleOf(k, 0);
  const double scaleMinusOne = scale - 1;
  const double scaleMinusOneResidual = sumResidual(scale, -1.0, scaleMinusOne);
  const double linear = scale * rHigh;
  const double linearResidual = productResidual(scale, rHigh, linear);
  const double rest = scale * (small + kExpTable[expIndexOf(k)].tail * (1 + rHigh + small));
  // scale − 1 and scale·rHigh may cancel to ~half of either: their sum exactly, then all tails at once.
  const double head = scaleMinusOne + linear;
  const double headResidual = sumResidual(scaleMinusOne, linear, head);
  return head + (((headResidual + scaleMinusOneResidual) + linearResidual) + rest);
}

[[gnu::always_inline]] inline double pow(double x, double y) {
  using namespace detail;
  // x > 0 normal and y normal with |y| < 2^63 take the common path.
  if (__builtin_expect(outsidePositiveNormal(x) || outsidePowExponent(y), 0)) return powOutside(x, y);
  return powPositive(x, y, 0);
}

[[gnu::always_inline]] inline double averageDecay(double s) {
  using namespace detail;
  if (__builtin_expect(!(s >= 0 && s <= kAverageDecayMax), 0)) return averageDecayOutside(s);
  // 1 − s/2 exactly, as head + tail: s/2 is exact and at most 1/16 against 1. The rest, s²·R(s) ≤ s²/6, is
  // under 1/384 of the result, so its few roundings move the result by under 2^-60 of it.
  const double half = 0.5 * s;
  const double head = 1 - half;
  const double headTail = quickSumResidual(1.0, -half, head);
  const double s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
  const double r = ((kAverageDecayA0 + s * kAverageDecayA1) + s2 * (kAverageDecayA2 + s * kAverageDecayA3)) +
                   s4 * ((kAverageDecayA4 + s * kAverageDecayA5) + s2 * (kAverageDecayA6 + s * kAverageDecayA7)) +
                   s8 * kAverageDecayA8;
  return head + (headTail + s2 * r);
}

[[gnu::always_inline]] inline void powTwoBases(double x0, double x1, double y, double out[2]) {
  using namespace detail;
  if (__builtin_expect(outsidePositiveNormal(x0) || outsidePositiveNormal(x1) || outsidePowExponent(y), 0)) {
    out[0] = pow(x0, y);
    out[1] = pow(x1, y);
    return;
  }
  Pair tail;
  const Pair head = powExponent(_mm_set_pd(x1, x0), _mm_set1_pd(y), 0, tail);
  // exp's common path in both lanes, or each lane on its own.
  const PairWords fields = highWordsOf(head) >> 20 & 0x7ff;
  if (__builtin_expect(outsideExpWindow(fields[0]) || outsideExpWindow(fields[1]), 0)) {
    out[0] = expWide<true>(head[0], tail[0]);
    out[1] = expWide<true>(head[1], tail[1]);
    return;
  }
  PairSignedWords k;
  const Pair tmp = expPolynomial<true>(head, tail, k);
  const Pair scale = expScaleOf(k, 0);
  _mm_storeu_pd(out, scale + scale * tmp);
}

[[gnu::always_inline]] inline void log1pAndPow(double x, double base, double y, double out[2]) {
  using namespace detail;
  // log1p's general path and pow's common path take the two lanes of one logarithm; anything else, each
  // function on its own.
  if (__builtin_expect(!(x > -1.0) || x == kInfinity || exponentFieldOf(x) < 0x3ff - 20 ||
                           outsidePositiveNormal(base) || outsidePowExponent(y),
                       0)) {
    out[0] = log1p(x);
    out[1] = pow(base, y);
    return;
  }
  // As log1p: 1 + x = s + residual exactly. The base's lane has no residual: its term adds 0 to its tail.
  const double s = 1.0 + x;
  const double residual = sumResidual(1.0, x, s);
  const auto logs = logWide<true>(_mm_set_pd(base, s), 0, _mm_set_pd(0.0, residual));
  out[0] = logs.hi[0];
  const Wide<double> logBase{logs.hi[1], logs.lo[1]};
  double tail;
  const double head = powExponentOf(logBase, y, tail);
  out[1] = expWide<true>(head, tail);
}

}  // namespace fogmath
