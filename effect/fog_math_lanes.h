#pragma once
// fogmath's pow, exp, expm1 and log1p for the integral's per-segment path, computed in SSE registers, two
// lanes at once where the integral has two values: the first closed form's two powers share their exponent,
// and a packed operation costs what a scalar one does. Each lane performs fogmath's own operations in its
// order, with its tables, so every result is fogmath's to the bit; inputs off fogmath's common paths go to
// fogmath itself. Why not fogmath alone: its bit manipulations pass a double's words through memory, and on
// the 32-bit targets each such pass stalls a load (one fogmath::pow costs more than these two powers). On
// x86-64 a double's words move through registers; there the larger inlined code measured slower than
// fogmath's calls (integrateFog 150 against 131 ns), so there these functions are fogmath's calls.

#include <emmintrin.h>

#include <cstdint>

#include "effect/math/fog_math.h"
#include "effect/math/fog_math_tables.h"

namespace foglanes {

#if defined(__x86_64__)
constexpr bool kInRegisters = false;
#else
constexpr bool kInRegisters = true;
#endif

struct Pair {
  double first, second;
};

namespace detail {

using namespace fogmath::tables;

// The low and the high 32-bit word of each 64-bit lane, as masks.
inline __m128i lowWords() { return _mm_set_epi32(0, -1, 0, -1); }
inline __m128i highWords() { return _mm_set_epi32(-1, 0, -1, 0); }

// a·b = p + productResidual(a, b, p) exactly (Dekker's split, as fogmath's), lane by lane.
[[gnu::always_inline]] inline __m128d productResidual(__m128d a, __m128d b, __m128d p) {
  const __m128d split = _mm_set1_pd(134217729.0);  // 2^27 + 1
  const __m128d ca = _mm_mul_pd(split, a), aHigh = _mm_sub_pd(ca, _mm_sub_pd(ca, a)), aLow = _mm_sub_pd(a, aHigh);
  const __m128d cb = _mm_mul_pd(split, b), bHigh = _mm_sub_pd(cb, _mm_sub_pd(cb, b)), bLow = _mm_sub_pd(b, bHigh);
  return _mm_add_pd(
      _mm_add_pd(_mm_add_pd(_mm_sub_pd(_mm_mul_pd(aHigh, bHigh), p), _mm_mul_pd(aHigh, bLow)), _mm_mul_pd(aLow, bHigh)),
      _mm_mul_pd(aLow, bLow));
}

// (big − s) + small: the residual of s = big + small where |big| ≥ |small| or big = 0.
[[gnu::always_inline]] inline __m128d quickSumResidual(__m128d big, __m128d small, __m128d s) {
  return _mm_add_pd(_mm_sub_pd(big, s), small);
}

// Both lanes of a pair of table fields.
template <typename Entry>
[[gnu::always_inline]] inline __m128d gather(const Entry &lane0, const Entry &lane1, double Entry::*field) {
  return _mm_set_pd(lane1.*field, lane0.*field);
}

// min(k, 1000) in each 32-bit word (SSE2 has no packed 32-bit minimum).
[[gnu::always_inline]] inline __m128i atMost1000(__m128i k) {
  const __m128i limit = _mm_set1_epi32(1000);
  const __m128i above = _mm_cmpgt_epi32(k, limit);
  return _mm_or_si128(_mm_and_si128(above, limit), _mm_andnot_si128(above, k));
}

// ln x as head + tail for x positive and normal: fogmath's logWide, two lanes at once. With a residual:
// ln(x + residual) for |residual| ≤ ulp(x), as log1p needs it.
template <bool kWithResidual>
[[gnu::always_inline]] inline void logWide(__m128d x, __m128d residual, __m128d &head, __m128d &tail) {
  const __m128i bits = _mm_castpd_si128(x);
  // The high words less kLogOffsetHigh; the low words stay as they are.
  const __m128i offset = _mm_sub_epi32(bits, _mm_and_si128(_mm_set1_epi32(int(kLogOffsetHigh)), highWords()));
  constexpr int kIndexMask = (1 << kLogTableBits) - 1;
  const int offset0 = _mm_cvtsi128_si32(_mm_srli_epi64(offset, 32));
  const int offset1 = _mm_cvtsi128_si32(_mm_srli_si128(offset, 12));
  const LogEntry &entry0 = kLogTable[unsigned(offset0) >> (20 - kLogTableBits) & kIndexMask];
  const LogEntry &entry1 = kLogTable[unsigned(offset1) >> (20 - kLogTableBits) & kIndexMask];
  // k = offset >> 20 (arithmetic), from the high words to a double per lane.
  const __m128i k = _mm_srai_epi32(offset, 20);
  const __m128d kd = _mm_cvtepi32_pd(_mm_shuffle_epi32(k, _MM_SHUFFLE(3, 1, 3, 1)));
  // z: the high word less offset's exponent step; zHigh: z's high word plus the low word's top bit, low 0.
  const __m128i zBits = _mm_sub_epi32(bits, _mm_and_si128(offset, _mm_set_epi32(int(0xfff00000u), 0,
                                                                                    int(0xfff00000u), 0)));
  const __m128i carry = _mm_slli_epi64(_mm_srli_epi32(_mm_and_si128(zBits, lowWords()), 31), 32);
  const __m128d z = _mm_castsi128_pd(zBits);
  const __m128d zHigh = _mm_castsi128_pd(_mm_add_epi32(_mm_and_si128(zBits, highWords()), carry));
  const __m128d zLow = _mm_sub_pd(z, zHigh);
  const __m128d invc = gather(entry0, entry1, &LogEntry::invc);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d rHigh = _mm_sub_pd(_mm_mul_pd(zHigh, invc), one);
  const __m128d rLow = _mm_mul_pd(zLow, invc);
  const __m128d linearHead = _mm_add_pd(
      _mm_add_pd(_mm_mul_pd(kd, _mm_set1_pd(kLn2Hi)), gather(entry0, entry1, &LogEntry::logcHigh)), rHigh);
  const __m128d withLow = _mm_add_pd(linearHead, rLow);
  const __m128d withLowResidual = quickSumResidual(linearHead, rLow, withLow);
  const __m128d squareHead = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(-0.5), rHigh), rHigh);
  const __m128d hi = _mm_add_pd(withLow, squareHead);
  const __m128d squareResidual = quickSumResidual(withLow, squareHead, hi);
  const __m128d r = _mm_add_pd(rHigh, rLow);
  const __m128d r2 = _mm_mul_pd(r, r);
  const auto linear = [&](double c0, double c1) { return _mm_add_pd(_mm_set1_pd(c0), _mm_mul_pd(r, _mm_set1_pd(c1))); };
  const __m128d polynomial = _mm_add_pd(
      _mm_add_pd(linear(kLogC3, kLogC4), _mm_mul_pd(r2, linear(kLogC5, kLogC6))),
      _mm_mul_pd(_mm_mul_pd(r2, r2), _mm_add_pd(linear(kLogC7, kLogC8), _mm_mul_pd(r2, _mm_set1_pd(kLogC9)))));
  const __m128d cubicAndUp = _mm_mul_pd(_mm_mul_pd(r, r2), polynomial);
  const __m128d tails = _mm_add_pd(_mm_mul_pd(kd, _mm_set1_pd(kLn2Lo)), gather(entry0, entry1, &LogEntry::logcLow));
  const __m128d squareRest = _mm_mul_pd(rLow, _mm_add_pd(rHigh, _mm_mul_pd(_mm_set1_pd(0.5), rLow)));
  __m128d lo = _mm_add_pd(
      _mm_sub_pd(_mm_add_pd(tails, _mm_add_pd(withLowResidual, squareResidual)), squareRest), cubicAndUp);
  if (kWithResidual) {
    // lo += residual·2^-k·invc·(1 − r), with k at most 1000 as in fogmath.
    const __m128i kCapped = _mm_srli_epi64(atMost1000(k), 32);
    const __m128d inverseScale = _mm_castsi128_pd(_mm_slli_epi64(_mm_sub_epi32(_mm_set1_epi32(0x3ff), kCapped), 52));
    lo = _mm_add_pd(lo, _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(residual, inverseScale), invc), _mm_sub_pd(one, r)));
  }
  head = _mm_add_pd(hi, lo);
  tail = quickSumResidual(hi, lo, head);
}

// The reduction shared by exp, pow and expm1: x = k·ln2/128 + r, 2^(k/128) = scale·(1 + entry's tail).
struct ExpReduction {
  __m128d kd, scale, entryTail;
};
[[gnu::always_inline]] inline ExpReduction reduceExp(__m128d x) {
  const __m128d shift = _mm_set1_pd(kExpShift);
  const __m128d shifted = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(kInvLn2N)), shift);
  // k is the low word of shifted's bits in each lane.
  const __m128i k = _mm_castpd_si128(shifted);
  constexpr int kIndexMask = (1 << kExpTableBits) - 1;
  const ExpEntry &entry0 = kExpTable[_mm_cvtsi128_si32(k) & kIndexMask];
  const ExpEntry &entry1 = kExpTable[_mm_cvtsi128_si32(_mm_srli_si128(k, 8)) & kIndexMask];
  // 2^(k/128)'s bits: the entry's head with k >> 7 added to its exponent (modulo 2^64, as fogmath's).
  const __m128i exponentStep = _mm_slli_epi64(_mm_and_si128(_mm_srai_epi32(k, kExpTableBits), lowWords()), 52);
  const __m128d scale =
      _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(gather(entry0, entry1, &ExpEntry::hi)), exponentStep));
  return {_mm_sub_pd(shifted, shift), scale, gather(entry0, entry1, &ExpEntry::tail)};
}

// e^(x + tail) for 2^-54 ≤ |x| < 512: fogmath's expWide, two lanes at once, from x's reduction.
template <bool kWithTail>
[[gnu::always_inline]] inline __m128d expAssembly(__m128d x, __m128d tail, const ExpReduction &reduction) {
  const __m128d kd = reduction.kd;
  __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(kd, _mm_set1_pd(kLn2HiN))), _mm_mul_pd(kd, _mm_set1_pd(kLn2LoN)));
  if (kWithTail) r = _mm_add_pd(r, tail);
  const __m128d r2 = _mm_mul_pd(r, r);
  const auto linear = [&](double c0, double c1) { return _mm_add_pd(_mm_set1_pd(c0), _mm_mul_pd(r, _mm_set1_pd(c1))); };
  const __m128d tmp =
      _mm_add_pd(_mm_add_pd(_mm_add_pd(reduction.entryTail, r), _mm_mul_pd(r2, linear(kExpC2, kExpC3))),
                 _mm_mul_pd(_mm_mul_pd(r2, r2), linear(kExpC4, kExpC5)));
  return _mm_add_pd(reduction.scale, _mm_mul_pd(reduction.scale, tmp));
}
template <bool kWithTail>
[[gnu::always_inline]] inline __m128d expWide(__m128d x, __m128d tail) {
  return expAssembly<kWithTail>(x, tail, reduceExp(x));
}

// a + b = s + sumResidual(a, b, s) exactly (Knuth's two-sum), lane by lane.
[[gnu::always_inline]] inline __m128d sumResidual(__m128d a, __m128d b, __m128d s) {
  const __m128d bVirtual = _mm_sub_pd(s, a);
  return _mm_add_pd(_mm_sub_pd(a, _mm_sub_pd(s, bVirtual)), _mm_sub_pd(b, bVirtual));
}

// e^x − 1 for 2^-54 ≤ |x| < 512: fogmath's expm1, two lanes at once, from x's reduction.
[[gnu::always_inline]] inline __m128d expm1Assembly(__m128d x, const ExpReduction &reduction) {
  const __m128d kd = reduction.kd;
  const __m128d rHigh = _mm_sub_pd(x, _mm_mul_pd(kd, _mm_set1_pd(kLn2HiN)));
  const __m128d rLow = _mm_mul_pd(_mm_xor_pd(kd, _mm_set1_pd(-0.0)), _mm_set1_pd(kLn2LoN));
  const __m128d r = _mm_add_pd(rHigh, rLow);
  const __m128d r2 = _mm_mul_pd(r, r);
  const auto linear = [&](double c0, double c1) { return _mm_add_pd(_mm_set1_pd(c0), _mm_mul_pd(r, _mm_set1_pd(c1))); };
  const __m128d quadraticAndUp = _mm_mul_pd(
      r2, _mm_add_pd(linear(kExpm1D2, kExpm1D3),
                     _mm_mul_pd(r2, _mm_add_pd(linear(kExpm1D4, kExpm1D5), _mm_mul_pd(r2, _mm_set1_pd(kExpm1D6))))));
  const __m128d small = _mm_add_pd(rLow, quadraticAndUp);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d scale = reduction.scale;
  // 2^(k/128)·(1 + tail)·(1 + rHigh + small) − 1, each part that is not exact kept as a tail (as fogmath's).
  const __m128d scaleMinusOne = _mm_sub_pd(scale, one);
  const __m128d scaleMinusOneResidual = sumResidual(scale, _mm_set1_pd(-1.0), scaleMinusOne);
  const __m128d linearPart = _mm_mul_pd(scale, rHigh);
  const __m128d linearResidual = productResidual(scale, rHigh, linearPart);
  const __m128d rest = _mm_mul_pd(
      scale, _mm_add_pd(small, _mm_mul_pd(reduction.entryTail, _mm_add_pd(_mm_add_pd(one, rHigh), small))));
  const __m128d head = _mm_add_pd(scaleMinusOne, linearPart);
  const __m128d headResidual = sumResidual(scaleMinusOne, linearPart, head);
  return _mm_add_pd(head,
                    _mm_add_pd(_mm_add_pd(_mm_add_pd(headResidual, scaleMinusOneResidual), linearResidual), rest));
}
[[gnu::always_inline]] inline __m128d expm1Wide(__m128d x) { return expm1Assembly(x, reduceExp(x)); }

// True in both lanes: low ≤ |v| < high (NaN is not).
[[gnu::always_inline]] inline bool bothWithin(__m128d v, double low, double high) {
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
  const __m128d within =
      _mm_and_pd(_mm_cmpge_pd(magnitude, _mm_set1_pd(low)), _mm_cmplt_pd(magnitude, _mm_set1_pd(high)));
  return _mm_movemask_pd(within) == 3;
}

// Both lanes' results, or the low lane's.
[[gnu::always_inline]] inline Pair lanesOf(__m128d v) {
  Pair pair;
  _mm_storel_pd(&pair.first, v);
  _mm_storeh_pd(&pair.second, v);
  return pair;
}
[[gnu::always_inline]] inline double lowLaneOf(__m128d v) { return _mm_cvtsd_f64(v); }

}  // namespace detail

// x0^y and x1^y, each fogmath::pow's.
[[gnu::always_inline]] inline Pair powPair(double x0, double x1, double y) {
  using namespace detail;
  if (!kInRegisters) return {fogmath::pow(x0, y), fogmath::pow(x1, y)};
  constexpr double kSmallestNormal = 0x1p-1022, kInfinity = __builtin_huge_val();
  const __m128d x = _mm_set_pd(x1, x0);
  const __m128d yy = _mm_set1_pd(y);
  // Bases positive and normal (NaN fails), an exponent normal and under 2^63 in magnitude.
  const __m128d normalBases =
      _mm_and_pd(_mm_cmpge_pd(x, _mm_set1_pd(kSmallestNormal)), _mm_cmplt_pd(x, _mm_set1_pd(kInfinity)));
  if (__builtin_expect(_mm_movemask_pd(normalBases) == 3 && bothWithin(yy, kSmallestNormal, 0x1p63), 1)) {
    __m128d logHead, logTail;
    logWide<false>(x, _mm_setzero_pd(), logHead, logTail);
    const __m128d head = _mm_mul_pd(yy, logHead);
    // y·ln x in [2^-54, 512): fogmath's exp needs no care there.
    if (__builtin_expect(bothWithin(head, 0x1p-54, 512), 1)) {
      const __m128d tail = _mm_add_pd(_mm_mul_pd(yy, logTail), productResidual(yy, logHead, head));
      return lanesOf(expWide<true>(head, tail));
    }
  }
  return {fogmath::pow(x0, y), fogmath::pow(x1, y)};
}

// x^y, fogmath::pow's: one lane of the pair.
[[gnu::always_inline]] inline double pow(double x, double y) { return powPair(x, x, y).first; }

// e^x, fogmath::exp's.
[[gnu::always_inline]] inline double exp(double x) {
  using namespace detail;
  if (!kInRegisters) return fogmath::exp(x);
  const __m128d xx = _mm_set1_pd(x);
  if (__builtin_expect(bothWithin(xx, 0x1p-54, 512), 1)) return lowLaneOf(expWide<false>(xx, _mm_setzero_pd()));
  return fogmath::exp(x);
}

// e^x − 1, fogmath::expm1's.
[[gnu::always_inline]] inline double expm1(double x) {
  using namespace detail;
  if (!kInRegisters) return fogmath::expm1(x);
  const __m128d xx = _mm_set1_pd(x);
  if (__builtin_expect(bothWithin(xx, 0x1p-54, 512), 1)) return lowLaneOf(expm1Wide(xx));
  return fogmath::expm1(x);
}

// ln(1 + x), fogmath::log1p's.
[[gnu::always_inline]] inline double log1p(double x) {
  using namespace detail;
  if (!kInRegisters) return fogmath::log1p(x);
  const double magnitude = __builtin_fabs(x);
  // −1 < x < 2^1023 here (NaN fails); the rest is fogmath's.
  if (__builtin_expect(x > -1.0 && magnitude < 0x1p1023, 1)) {
    // ln(1 + x) = x − x²/2 rounds to x; under 2^-20, fogmath's series (1 + x would lose most of x).
    if (magnitude < 0x1p-60) return x;
    if (magnitude < 0x1p-20) return x + x * x * (-0.5 + x * (kLogC3 + x * kLogC4));
    // 1 + x = s + residual exactly; s ≥ 2^-53 is normal.
    const __m128d xx = _mm_set1_pd(x), one = _mm_set1_pd(1.0);
    const __m128d s = _mm_add_pd(one, xx);
    __m128d head, tail;
    logWide<true>(s, sumResidual(one, xx, s), head, tail);
    return lowLaneOf(head);
  }
  return fogmath::log1p(x);
}

// The stable form's three functions: u = ln(1 + x), base^exponent and e^(−spread·|u|) − 1, each fogmath's,
// in one pass of logarithms (ln(1 + x) beside ln base) and one of exponentials (e^a − 1 beside pow's e^(y·ln x),
// which share their reduction). A lane off its function's common path is computed apart, by foglanes or fogmath.
struct StableFactors {
  double u, power, fallFromOne;
};

[[gnu::always_inline]] inline StableFactors stableFactors(double x, double base, double exponent, double spread) {
  using namespace detail;
  if (!kInRegisters) {
    const double u = fogmath::log1p(x);
    return {u, fogmath::pow(base, exponent), fogmath::expm1(-(spread * __builtin_fabs(u)))};
  }
  constexpr double kSmallestNormal = 0x1p-1022, kInfinity = __builtin_huge_val();
  const double magnitude = __builtin_fabs(x);
  // Lane 0: log1p's table path (else its series, or fogmath); lane 1: pow's logarithm.
  const bool logOfSum = x > -1.0 && magnitude >= 0x1p-20 && magnitude < 0x1p1023;
  const bool powerInRange = base >= kSmallestNormal && base < kInfinity &&
                            __builtin_fabs(exponent) >= kSmallestNormal && __builtin_fabs(exponent) < 0x1p63;
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d sumAndBase = _mm_set_pd(powerInRange ? base : 1.0, logOfSum ? 1.0 + x : 1.0);
  const __m128d residuals = _mm_set_pd(0.0, logOfSum ? lowLaneOf(sumResidual(one, _mm_set1_pd(x), sumAndBase)) : 0.0);
  __m128d logHead, logTail;
  logWide<true>(sumAndBase, residuals, logHead, logTail);
  StableFactors factors;
  factors.u = logOfSum ? lowLaneOf(logHead) : log1p(x);

  // pow's product y·ln x as head and tail, in lane 1.
  const __m128d yy = _mm_set1_pd(exponent);
  const __m128d productHead = _mm_mul_pd(yy, logHead);
  const __m128d productTail = _mm_add_pd(_mm_mul_pd(yy, logTail), productResidual(yy, logHead, productHead));
  const double powerHead = _mm_cvtsd_f64(_mm_unpackhi_pd(productHead, productHead));
  const bool powerOnPath = powerInRange && __builtin_fabs(powerHead) >= 0x1p-54 && __builtin_fabs(powerHead) < 512;
  const double fallArgument = -(spread * __builtin_fabs(factors.u));
  const bool fallOnPath = __builtin_fabs(fallArgument) >= 0x1p-54 && __builtin_fabs(fallArgument) < 512;

  // Both exponentials from one reduction; lane 0 takes expm1's assembly, lane 1 exp's.
  const __m128d arguments = _mm_set_pd(powerOnPath ? powerHead : 1.0, fallOnPath ? fallArgument : -1.0);
  const __m128d tails = _mm_unpackhi_pd(_mm_setzero_pd(), productTail);
  const ExpReduction reduction = reduceExp(arguments);
  const __m128d fall = expm1Assembly(arguments, reduction);
  const __m128d power = expAssembly<true>(arguments, tails, reduction);
  factors.fallFromOne = fallOnPath ? lowLaneOf(fall) : fogmath::expm1(fallArgument);
  factors.power = powerOnPath ? _mm_cvtsd_f64(_mm_unpackhi_pd(power, power)) : fogmath::pow(base, exponent);
  return factors;
}

}  // namespace foglanes
