#pragma once
// Two powers with one exponent, x0^y and x1^y, in one pass of two-lane SSE2 arithmetic: the first closed
// form of the fog integral needs (f·h0)^e and (f·h1)^e, and a packed operation costs what a scalar one does.
// Each lane performs fogmath::pow's own operations in its order, with its tables, so the results are
// fogmath::pow's to the bit; inputs off its common path (a base not positive and normal, an exponent not
// normal or past 2^63, a product y·ln x under 2^-54 or from 512 on) go to fogmath::pow itself, lane by lane.
// The bit manipulations stay in SSE registers: on the 32-bit targets a double's words passing through
// memory would cost a stalled load each.

#include <emmintrin.h>

#include <cstdint>

#include "effect/math/fog_math.h"
#include "effect/math/fog_math_tables.h"

struct FogPowerPair {
  double first, second;
};

namespace fogpowerpair {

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

// ln x as head + tail for x positive and normal: fogmath's logWide, two lanes at once.
[[gnu::always_inline]] inline void logWide(__m128d x, __m128d &head, __m128d &tail) {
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
  const __m128d lo = _mm_add_pd(
      _mm_sub_pd(_mm_add_pd(tails, _mm_add_pd(withLowResidual, squareResidual)), squareRest), cubicAndUp);
  head = _mm_add_pd(hi, lo);
  tail = quickSumResidual(hi, lo, head);
}

// e^(x + tail) for 2^-54 ≤ |x| < 512: fogmath's expWide, two lanes at once.
[[gnu::always_inline]] inline __m128d expWide(__m128d x, __m128d tail) {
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
  const __m128d kd = _mm_sub_pd(shifted, shift);
  __m128d r = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(kd, _mm_set1_pd(kLn2HiN))), _mm_mul_pd(kd, _mm_set1_pd(kLn2LoN)));
  r = _mm_add_pd(r, tail);
  const __m128d r2 = _mm_mul_pd(r, r);
  const auto linear = [&](double c0, double c1) { return _mm_add_pd(_mm_set1_pd(c0), _mm_mul_pd(r, _mm_set1_pd(c1))); };
  const __m128d tmp = _mm_add_pd(
      _mm_add_pd(_mm_add_pd(gather(entry0, entry1, &ExpEntry::tail), r), _mm_mul_pd(r2, linear(kExpC2, kExpC3))),
      _mm_mul_pd(_mm_mul_pd(r2, r2), linear(kExpC4, kExpC5)));
  return _mm_add_pd(scale, _mm_mul_pd(scale, tmp));
}

// True in both lanes: low ≤ |v| < high (NaN is not).
[[gnu::always_inline]] inline bool bothWithin(__m128d v, double low, double high) {
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), v);
  const __m128d within =
      _mm_and_pd(_mm_cmpge_pd(magnitude, _mm_set1_pd(low)), _mm_cmplt_pd(magnitude, _mm_set1_pd(high)));
  return _mm_movemask_pd(within) == 3;
}

}  // namespace fogpowerpair

// x0^y and x1^y, each exactly fogmath::pow's.
[[gnu::always_inline]] inline FogPowerPair fogPowerPair(double x0, double x1, double y) {
  using namespace fogpowerpair;
  constexpr double kSmallestNormal = 0x1p-1022, kInfinity = __builtin_huge_val();
  const __m128d x = _mm_set_pd(x1, x0);
  const __m128d yy = _mm_set1_pd(y);
  // Bases positive and normal (NaN fails), an exponent normal and under 2^63 in magnitude.
  const __m128d normalBases =
      _mm_and_pd(_mm_cmpge_pd(x, _mm_set1_pd(kSmallestNormal)), _mm_cmplt_pd(x, _mm_set1_pd(kInfinity)));
  const bool common = _mm_movemask_pd(normalBases) == 3 && bothWithin(yy, kSmallestNormal, 0x1p63);
  if (__builtin_expect(common, 1)) {
    __m128d logHead, logTail;
    logWide(x, logHead, logTail);
    const __m128d head = _mm_mul_pd(yy, logHead);
    if (__builtin_expect(bothWithin(head, 0x1p-54, 512), 1)) {
      const __m128d tail = _mm_add_pd(_mm_mul_pd(yy, logTail), productResidual(yy, logHead, head));
      FogPowerPair pair;
      const __m128d powers = expWide(head, tail);
      _mm_storel_pd(&pair.first, powers);
      _mm_storeh_pd(&pair.second, powers);
      return pair;
    }
  }
  return {fogmath::pow(x0, y), fogmath::pow(x1, y)};
}
