#include "effect/fog_integral.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "effect/math/fog_math.h"
#include "records/floating_point_state.h"

// The register a double stays in through the empty asm statements below: an XMM register on x86;
// WebAssembly has no register classes but its one, "r".
#ifdef __wasm__
#define VX_IN_REGISTER "+r"
#else
#define VX_IN_REGISTER "+x"
#endif

// The depth of a segment is τ = ∫ (f·h(t))^(−e) dt with h(t) = h0 + d·t, that is
//   τ = (h1^(1−e) − h0^(1−e)) / (f^e·(1−e)·d).
// Three evaluations of it, from cheapest to most general:
//   first form:  τ = (h1·ρ1 − h0·ρ0) / ((1−e)·d), ρi = (f·hi)^(−e); accurate unless r^(1−e) ≈ 1 (r = h1/h0);
//   stable form: τ = ρ(ha)·(ha/|d|)·|u|·g(|1−e|·|u|), u = ln r, g(s) = (1 − e^−s)/s (g(0) = 1, averageDecay),
//                ha the end where h·ρ(h) is larger; no cancellation anywhere, exact limit ln(r)/(f·d) at e = 1;
//   logarithms:  the stable form summed as logarithms, for inputs whose powers leave the range of doubles.

namespace {

// Within these bounds every product of the two closed forms stays in the normal range of doubles.
constexpr double kMaxScale = 0x1p300;    // densities ρ(h), heights
constexpr double kMaxFactor = 0x1p64;    // |d| and |1 − e|
bool isModerate(double x) { return x >= 1 / kMaxScale && x <= kMaxScale; }

// The first form's numerator cancels as |1 − e|·|h1 − h0| / max(h0, h1) → 0 (it bounds |ln r^(1−e)| from
// below); under this the stable form takes over, so the first form loses at most a factor ~9 to cancellation.
constexpr double kCancellationBand = 0.125;

// Below this fraction of h0, the rounded far height h1 = h0 + d·L carries an error that is large relative to
// h1 itself (ε·h0/h1); the residual is then recovered exactly.
constexpr double kDeepFall = 0.25;

// From this depth on the opacity 1 − exp(−τ) rounds to 1.
constexpr double kFullOpacityDepth = 40;

bool isDeepFall(const FogSegment &s) { return s.farHeight < kDeepFall * s.nearHeight; }

// The out-of-line functions below return their doubles in XMM registers, as fogmath's rare paths do: on
// 32-bit x86 a returned double would travel through the x87 stack, where a subnormal one traps in a host
// that unmasks underflow or denormal operands.
using fogmath::inXmm;
using fogmath::valueOf;
using fogmath::XmmDouble;

// The far height's rounding error relative to itself, δ = (h0 + d·L − h1) / h1 exactly, for a deep fall,
// where it matters: the closed forms then take the far height as h1·(1 + δ).
XmmDouble farResidualRatio(const FogSegment &s) {
  const double fall = s.slope * s.length;
  const double residual = fogmath::sumResidual(s.nearHeight, fall, s.farHeight) +
                          fogmath::productResidual(s.slope, s.length, fall);
  // Splitting |d| or |L| near the largest doubles overflows: such a residual is not a number and is left out.
  return inXmm(std::isfinite(residual) ? residual / s.farHeight : 0);
}

// u = ln(h1/h0) of a deep fall, at the exact far height h1·(1 + δ): logFarCorrection is ln(1 + δ), which
// the callers need again for the far end itself.
XmmDouble deepFallLog(const FogSegment &s, double logFarCorrection) {
  return inXmm(fogmath::log(s.farHeight / s.nearHeight) + logFarCorrection);
}

// An infinite depth is opaque; the host gets it as the ground segment's finite depth.
double finiteDepth(double tau) { return std::isinf(tau) ? std::copysign(kFogOpaqueDepth, tau) : tau; }

// Each form is a function of its own: inlined, fogmath's inline functions made integrateFog large enough that
// it ran slower on every target (fog_bench and fog_ratio measure it).
//
// A form's depth, and whether every product on its way stayed within the normal range of doubles. As a
// record it comes back in registers on x86-64 and through memory on 32-bit x86, where MinGW would return a
// lone double on the x87 stack: a round trip through memory and the x87 unit at every segment.
struct FormDepth {
  double tau;
  bool inRange;
};

// A form's inputs travel as three pairs, (f, e), (h0, h1) and (d, L): the first three vector arguments
// go in XMM registers on x86-64 and on 32-bit x86 alike, where the segment's record would go through
// memory on both and every double through the stack on 32-bit x86.
struct FormInputs {
  double f, e;
  FogSegment s;
};
FormInputs formInputs(__m128d fog, __m128d heights, __m128d slopeAndLength) {
  return {fog[0], fog[1], {slopeAndLength[1], slopeAndLength[0], heights[0], heights[1]}};
}
// d·L, multiplied in the pair's own register: L outlives the forms' calls of rare paths, so the compiler
// keeps it on the stack, and s.slope * s.length would wait for its reload at the head of the stable form.
double fallOf(__m128d slopeAndLength) {
  return _mm_cvtsd_f64(_mm_mul_sd(slopeAndLength, _mm_shuffle_pd(slopeAndLength, slopeAndLength, 1)));
}

[[gnu::noinline]] FormDepth firstForm(__m128d fog, __m128d heights, __m128d slopeAndLength) {
  const auto [f, e, s] = formInputs(fog, heights, slopeAndLength);
  // The two densities share their exponent: one two-lane evaluation. The segment's own factor is ready
  // long before the densities: as a reciprocal, no division waits for them.
  const double scale = 1 / ((1 - e) * s.slope);
  double densities[2];
  fogmath::powTwoBases(f * s.nearHeight, f * s.farHeight, -e, densities);
  const double r0 = densities[0], r1 = densities[1];
  return {(r1 * s.farHeight - r0 * s.nearHeight) * scale, isModerate(r0) && isModerate(r1)};
}

[[gnu::noinline]] FormDepth stableForm(__m128d fog, __m128d heights, __m128d slopeAndLength) {
  const auto [f, e, s] = formInputs(fog, heights, slopeAndLength);
  const double h0 = s.nearHeight, h1 = s.farHeight;
  const bool farAnchor = (e < 1) == (h1 > h0);
  const double anchor = farAnchor ? h1 : h0;
  // Known from the start: its division runs beside the logarithm, not after it.
  const double anchorPerSlope = anchor / std::fabs(s.slope);
  double u, density;
  if (!isDeepFall(s)) {
    double logAndDensity[2];
    fogmath::log1pAndPow(fallOf(slopeAndLength) / h0, f * anchor, -e, logAndDensity);
    u = logAndDensity[0];
    density = logAndDensity[1];
  } else {
    const double farResidual = valueOf(farResidualRatio(s));
    const double logFarCorrection = fogmath::log1p(farResidual);
    u = valueOf(deepFallLog(s, logFarCorrection));
    density = fogmath::pow(f * anchor, -e);
    // At the exact far height h1·(1 + δ) the anchor's h·ρ(h) is h1·ρ(h1)·(1 + δ)^(1−e). The factor goes into
    // the density before the range check: it may overflow on its own where e is huge.
    if (farAnchor && farResidual != 0) density *= fogmath::exp((1 - e) * logFarCorrection);
  }
  const double anchorTerm = density * anchorPerSlope;
  const double absU = std::fabs(u), spread = std::fabs(1 - e);
  // |u|·g(σ) with σ = |1 − e|·|u|: |u| itself at e = 1.
  const double weight = absU * fogmath::averageDecay(spread * absU);
  return {std::copysign(anchorTerm * weight, s.length), isModerate(density) && absU >= 1 / kMaxScale};
}

// The ends of a segment in logarithms: h1 may lie past the largest double, or at infinity, and u = ln(h1/h0)
// may be too small for a double while ln |u| is not.
struct LogHeights {
  double logNear, logFar;  // ln h0, ln h1 at the exact far height
  double u, logAbsU;       // ln(h1/h0) and ln |u|
};

LogHeights logHeights(const FogSegment &s) {
  LogHeights heights;
  heights.logNear = fogmath::log(s.nearHeight);
  const double x = s.slope * s.length / s.nearHeight;
  // ln |d·L / h0| without forming d·L, which may overflow or underflow.
  const double logAbsX = fogmath::log(std::fabs(s.slope)) + fogmath::log(std::fabs(s.length)) - heights.logNear;
  const bool deepFall = isDeepFall(s);
  // ln(1 + δ): 0 unless the fall is deep.
  const double logFarCorrection = deepFall ? fogmath::log1p(valueOf(farResidualRatio(s))) : 0;
  if (!std::isfinite(x)) {
    // d·L overflowed on a rising ray: ln(1 + x) = ln x + ln(1 + 1/x).
    heights.u = logAbsX + fogmath::log1p(fogmath::exp(-logAbsX));
  } else if (deepFall) {
    heights.u = valueOf(deepFallLog(s, logFarCorrection));
  } else {
    heights.u = fogmath::log1p(x);
  }
  // Under 2^−969, x has lost bits to underflow (or is 0): ln(1 + x) = x·(1 − x/2 …) and ln |x| serves.
  heights.logAbsU = std::fabs(x) < 0x1p-969 ? logAbsX : fogmath::log(std::fabs(heights.u));
  heights.logFar = std::isfinite(s.farHeight) ? fogmath::log(s.farHeight) + logFarCorrection
                                              : heights.logNear + heights.u;
  return heights;
}

double logarithmicForm(double f, double e, const FogSegment &s) {
  const LogHeights heights = logHeights(s);
  // A ray that rises without end crosses a finite depth only where the density falls faster than 1/h.
  if (std::isinf(heights.u) && e <= 1) return std::copysign(kFogOpaqueDepth, s.length);
  const bool farAnchor = (e < 1) == (heights.u > 0);
  const double logAnchor = farAnchor ? heights.logFar : heights.logNear;
  // ln(ha·ρ(ha)) grouped so that a huge e multiplies the moderate ln(f·ha), never ∞ − ∞.
  double logTau = logAnchor - e * (fogmath::log(f) + logAnchor) - fogmath::log(std::fabs(s.slope));
  // ln(|u|·g(σ)), σ = |1 − e|·|u|: ln |u| alone at σ = 0 (e = 1 among them, where g = 1), and −ln |1 − e|
  // once σ overflows (exp(−σ) = 0). σ from ln |u| where |u| itself underflowed.
  const double spread = std::fabs(1 - e), absU = std::fabs(heights.u);
  const double sigma = absU >= 0x1p-969 ? spread * absU : fogmath::exp(fogmath::log(spread) + heights.logAbsU);
  logTau += std::isinf(sigma) ? -fogmath::log(spread) : heights.logAbsU + fogmath::log(fogmath::averageDecay(sigma));
  return finiteDepth(std::copysign(fogmath::exp(logTau), s.length));
}

// The depth wherever the closed forms cannot serve: undefined, constant and saturated densities, no length,
// and values past the forms' range.
XmmDouble depthAtTheLimits(double f, double e, const FogSegment &s) noexcept {
  // The density law needs a falloff that is a number ≥ 0 and an exponent that is a number: else no fog.
  if (!(f >= 0) || std::isnan(e)) return inXmm(0);
  // No distance crosses no fog (and keeps 0·∞ out of all that follows).
  if (s.length == 0) return inXmm(0);
  // (f·h)^0 = 1 everywhere, also at f = 0 and at infinite height.
  if (e == 0) return inXmm(finiteDepth(s.length));
  // Here the density is 0 or ∞, and monotone in height: the segment is opaque if either end lies where it is
  // infinite. At f = 0 the limit f → 0+ holds for every height.
  if (f == 0 || std::isinf(f) || std::isinf(e) || std::isinf(s.nearHeight)) {
    const auto infiniteAt = [&](double h) { return std::isinf(fogmath::pow(f == 0 ? 0.0 : f * h, -e)); };
    const bool opaque = infiniteAt(s.nearHeight) || infiniteAt(s.farHeight);
    return inXmm(opaque ? std::copysign(kFogOpaqueDepth, s.length) : 0);
  }
  return inXmm(logarithmicForm(f, e, s));
}

// The compiler turns a conditional assignment of a double into a select, whose test then lies on the path of
// everything computed from the value; this keeps it a branch, which a processor predicts past.
[[gnu::always_inline]] inline void keepAsBranch(double &value) { __asm__("" : VX_IN_REGISTER(value)); }

// The fog colour as a sample carries it, weighted by the opacity, so that no pixel is NaN or infinite: a NaN
// channel has no brightness and adds no light; an infinite one is as bright (or dark) as a double can be,
// and stays finite under any opacity in [0, 1], where ∞·0 would be NaN. Two channels at a time: max and
// min return their second operand where the first is NaN, so a NaN leaves the clamp as −largest, and the
// mask of channels that are numbers makes it 0.
[[gnu::always_inline]] inline __m128d finiteChannels(__m128d channels, __m128d opacity, __m128d largest,
                                                    __m128d isNumber) {
  return _mm_and_pd(_mm_mul_pd(_mm_min_pd(_mm_max_pd(channels, -largest), largest), opacity), isNumber);
}
void weightedColor(const double color[3], double opacity, double out[3]) {
  const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max()), weight = _mm_set1_pd(opacity);
  const __m128d pair = _mm_loadu_pd(color), last = _mm_load_sd(color + 2);
  _mm_storeu_pd(out, finiteChannels(pair, weight, largest, _mm_cmpord_pd(pair, pair)));
  _mm_store_sd(out + 2, finiteChannels(last, weight, largest, _mm_cmpord_pd(last, last)));
}

// The depth of a closed-form segment, inlined into integrateFog: the call would cost a tenth of the work.
[[gnu::always_inline]] inline double opticalDepth(double f, double e, const FogSegment &s) noexcept {
  // One test admits what both closed forms keep in range (NaN fails every comparison); the rest is settled
  // apart, off the path of ordinary segments.
  const double top = std::max(s.nearHeight, s.farHeight);
  const double spread = std::fabs(1 - e);
  const bool ordinary = f > 0 && f <= kMaxScale && e != 0 && spread <= kMaxFactor && top <= kMaxScale &&
                        std::fabs(s.slope) <= kMaxFactor && s.length != 0;
  if (ordinary) {
    const bool wellConditioned =
        spread * std::fabs(s.slope * s.length) >= kCancellationBand * top && !isDeepFall(s);
    const __m128d fog = _mm_setr_pd(f, e), heights = _mm_setr_pd(s.nearHeight, s.farHeight);
    const __m128d slopeAndLength = _mm_setr_pd(s.slope, s.length);
    const FormDepth depth = wellConditioned ? firstForm(fog, heights, slopeAndLength)
                                            : stableForm(fog, heights, slopeAndLength);
    if (depth.inRange) return depth.tau;
  }
  return valueOf(depthAtTheLimits(f, e, s));
}

// The integral's arithmetic wants SSE2 in its default state, MXCSR 0x1F80: round to nearest, subnormals
// kept, every exception masked. A host may render in another (renderers often set flush-to-zero and
// denormals-are-zero; some unmask exceptions): the forms' error bounds and the same bits on every target
// would not hold there, and an unmasked exception would trap on an infinite power. So a call in another
// state switches to the default one for its arithmetic and gives the host its own back before the sink
// runs. The call reads MXCSR once and, in the default state, computes straight on; the switch lives out of
// line, with its own copy of the arithmetic: a state kept across the computation for a second test before
// the sink cost several times what the read itself costs (fog_bench's integrateFogOverMix measures the
// common path, integrateFogOverMixUnderFlushToZero the switch).

// The compiler does not see that arithmetic depends on MXCSR: values and memory pass through this point
// in the program's order, so that no operation moves across a switch of state.
[[gnu::always_inline]] inline void keepInPlace(double &value) { __asm__ volatile("" : VX_IN_REGISTER(value) : : "memory"); }

// The sample of one segment and the result for the host, computed in the state in force. Its inputs and
// result are held at this point of the program: none of its arithmetic moves before the state is known to
// be the default, nor after a switch back.
[[gnu::always_inline]] inline double fillSample(const double color[3], double falloff, double exponent,
                                                double groundLevel, const HostVolumeAccess &access,
                                                HostVolumeSample &sample) {
  keepInPlace(falloff);
  keepInPlace(exponent);
  keepInPlace(groundLevel);
  double result = 1.0;  // after a ground segment
  const FogSegment segment = fogSegment(groundLevel, access);
  sample.startDistance = access.nearDistance;
  sample.segmentLength = segment.length;
  if (fogClosedFormApplies(segment)) {
    // The host gets τ as computed: a finite depth past kFogOpaqueDepth is a real depth, and only one that
    // overflows the doubles comes back as ±kFogOpaqueDepth (opticalDepth does that).
    const double tau = opticalDepth(falloff, exponent, segment);
    // Past kFullOpacityDepth, exp(−τ) < 2^−57 and the opacity rounds to 1: exp's underflow path is skipped.
    const double rawOpacity = 1 - fogmath::exp(-std::min(tau, kFullOpacityDepth));
    // Clamped to [0, 1]; not ≥ 0 (a negative depth, the far end before the near end) is 0.
    const double opacity = std::min(1.0, std::max(0.0, rawOpacity));
    for (double &depth : sample.opticalDepth) depth = tau;
    weightedColor(color, opacity, sample.color);
    result = access.nearDistance;
  } else {
    // At or under the ground: opaque, in the full fog colour.
    for (double &depth : sample.opticalDepth) depth = kFogOpaqueDepth;
    weightedColor(color, 1.0, sample.color);
  }
  keepInPlace(result);
  return result;
}

// A call in another state: the same sample, computed in the default state, and the host's own state back.
// Out of line, so that the common path carries neither the switch nor the host's state.
[[gnu::noinline]] XmmDouble fillSampleInDefaultState(unsigned hostState, const double color[3], double falloff,
                                                     double exponent, double groundLevel,
                                                     const HostVolumeAccess &access, HostVolumeSample &sample) {
#ifdef __wasm__
  // WebAssembly has one floating-point state, the default (its _mm_getcsr says so): never called there.
  static_cast<void>(hostState);
  const double result = fillSample(color, falloff, exponent, groundLevel, access, sample);
#else
  _mm_setcsr(kMxcsrDefault);
  const double result = fillSample(color, falloff, exponent, groundLevel, access, sample);
  _mm_setcsr(hostState);
#endif
  return inXmm(result);
}
}  // namespace

FogSegment fogSegment(double groundLevel, const HostVolumeAccess &access) noexcept {
  FogSegment segment;
  segment.length = access.farDistance - access.nearDistance;
  double slope = access.directionHeight;
  // A level or nearly level ray (a slightly falling one too, and NaN) is taken as rising by kFogMinSlope. A
  // branch: every height of the segment starts from the slope, and neighbouring pixels' rays are alike.
  if (__builtin_expect(!(std::fabs(slope) >= kFogMinSlope), 0)) {
    slope = kFogMinSlope;
    keepAsBranch(slope);
  }
  segment.slope = slope;
  segment.nearHeight = (access.originHeight - groundLevel) + slope * access.nearDistance;
  segment.farHeight = segment.nearHeight + slope * segment.length;
  return segment;
}

bool fogClosedFormApplies(const FogSegment &segment) noexcept {
  return segment.nearHeight >= kFogMinHeight && segment.farHeight >= kFogMinHeight;
}

double fogOpticalDepth(double f, double e, const FogSegment &s) noexcept { return opticalDepth(f, e, s); }

double integrateFog(const double color[3], double falloff, double exponent, double groundLevel,
                    const HostVolumeAccess &access) noexcept {
  HostVolumeSample sample;
  const unsigned hostState = _mm_getcsr();
  const double result =
      __builtin_expect((hostState & ~kMxcsrExceptionFlags) == kMxcsrDefault, 1)
          ? fillSample(color, falloff, exponent, groundLevel, access, sample)
          : valueOf(fillSampleInDefaultState(hostState, color, falloff, exponent, groundLevel, access, sample));
  access.sampleSink(access.hostContext, &sample);
  return result;
}
