#pragma once

// The fog integral's own elementary functions: double precision with SSE2 arithmetic alone (no x87, no FMA),
// so every target computes the same bits for the same inputs, whatever the caller's x87 control word.
// Each result of exp, log, log1p, expm1 and pow is within 0.52 ulp of the exact value over the whole domain
// (averageDecay's bounds stand beside it); special values (NaN, ±∞, ±0, subnormal inputs and results,
// overflow, underflow) are those of the C standard's functions of the same name. The floating-point
// exception flags they raise are not part of their contract.
//
// They assume the MXCSR's round-to-nearest mode, the default of every thread on every target; under
// another rounding mode the results stay close (measured: within 1.4 ulp) but no longer meet the bound,
// nor are they the same bits as under round-to-nearest. With flush-to-zero and denormals-are-zero set,
// subnormal inputs count as zero and subnormal results become zero; every other result keeps its bits.
// Nothing here allocates, throws or touches global state.
namespace fogmath {

inline double exp(double x);
inline double log(double x);
inline double log1p(double x);
inline double expm1(double x);
inline double pow(double x, double y);
// (1 − e^−s)/s, the mean of e^−t over 0 ≤ t ≤ s, and its limit 1 at s = 0: the integral's attenuation over
// a segment without the cancellation of 1 − e^−s, nor its division, for small s. Within 0.52 ulp for
// 0 ≤ s ≤ 1/8 (a polynomial); elsewhere the quotient −expm1(−s)/s, within 1.52 ulp, and finite wherever the
// value is: down to s = −716.35, though e^−s overflows from −709.78 on (+∞ gives 0, −∞ gives +∞).
inline double averageDecay(double s);
// Two bases raised to one exponent: out[0] = pow(x0, y) and out[1] = pow(x1, y), bit for bit, evaluated
// together in the two lanes of SSE2 registers where both take pow's common path: the integral's first form
// raises both ends' f·h to −e.
inline void powTwoBases(double x0, double x1, double y, double out[2]);
// out[0] = log1p(x) and out[1] = pow(base, y), bit for bit, their logarithms evaluated together in two
// lanes where both take the general path: the integral's stable form needs both for one segment.
inline void log1pAndPow(double x, double base, double y, double out[2]);

}  // namespace fogmath

#include "effect/math/fog_math_core.h"  // their definitions, inline

namespace fogmath {
// Error-free transformations (Dekker, Knuth), which the integral uses too: a·b = p + productResidual(a, b, p)
// exactly for factors below 2^996 and products far from underflow (a larger factor overflows the split, and
// the residual is then not a number), and a + b = s + sumResidual(a, b, s) exactly, whatever the magnitudes.
using detail::productResidual;
using detail::sumResidual;
// A double in the low lane of an XMM register, as the rare paths return it, out of line, on every target.
using detail::inXmm;
using detail::valueOf;
using detail::XmmDouble;
}  // namespace fogmath
