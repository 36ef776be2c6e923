#pragma once
// The segments that the integral's benchmarks measure, and the platform's bare arithmetic of a segment that
// integrateFog is held against. Shared by fog_bench (Google Benchmark) and fog_ratio (every target).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "effect/fog_integral.h"

namespace fogbench {

// ---- Segments as a renderer hands them over.

struct FogCall {
  double falloff;
  double exponent;
  double groundLevel;
  HostVolumeAccess access;
};

constexpr std::size_t kMixSize = 4096; // a power of 2: the loops wrap with a mask
constexpr double kColor[3] = {0.8, 0.9, 1.0};

// Where the sink puts what it is handed, so that the sample is used.
inline double sinkSlot;

inline void takeSample(void *hostContext, HostVolumeSample *sample) {
  *static_cast<double *>(hostContext) = sample->color[0] + sample->opticalDepth[0];
}

// Camera rays: mostly near level, gently rising or falling, some steep; default fog and varied fog.
// With a length given every segment has it, else lengths are log-uniform in 1e-3..1e4. Falling segments
// end above the ground: the ground branch is not what is measured.
inline std::vector<FogCall> makeMix(std::uint64_t seed, double fixedLength = 0) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto uniform = [&](double low, double high) { return low + (high - low) * unit(engine); };
  const auto logUniform = [&](double low, double high) { return std::exp(uniform(std::log(low), std::log(high))); };
  const auto sign = [&] { return unit(engine) < 0.5 ? -1.0 : 1.0; };

  std::vector<FogCall> mix;
  mix.reserve(kMixSize);
  while (mix.size() < kMixSize) {
    FogCall call{};
    const double fog = unit(engine);
    call.falloff = fog < 0.4 ? 2 : logUniform(0.2, 20);
    call.exponent = fog < 0.4 ? 2 : fog < 0.95 ? uniform(0.5, 4) : 1;
    call.groundLevel = unit(engine) < 0.5 ? 0 : uniform(-10, 10);

    HostVolumeAccess &access = call.access;
    access.hostContext = &sinkSlot;
    access.sampleSink = takeSample;
    access.rayFlags = kHostRayEvaluate;
    const double ray = unit(engine);
    access.directionHeight = ray < 0.05   ? 0
                             : ray < 0.40 ? sign() * logUniform(1e-9, 1e-4)
                             : ray < 0.85 ? sign() * uniform(1e-4, 0.2)
                                          : sign() * uniform(0.2, 1);
    const double slope = std::fabs(access.directionHeight) >= kFogMinSlope ? access.directionHeight : kFogMinSlope;
    double length = fixedLength > 0 ? fixedLength : logUniform(1e-3, 1e4);
    double nearHeight = logUniform(0.05, 200);
    if (slope < 0 && nearHeight + slope * length < 1e-3 * nearHeight) {
      const double keep = uniform(0.01, 0.99); // the far end's share of the near height
      if (fixedLength > 0) nearHeight = -slope * length / (1 - keep);
      else length = std::max(1e-3, nearHeight * (1 - keep) / -slope);
    }
    access.nearDistance = unit(engine) < 0.3 ? 0 : logUniform(0.1, 1e3);
    access.farDistance = access.nearDistance + length;
    access.originHeight = call.groundLevel + (nearHeight - slope * access.nearDistance);
    if (fogClosedFormApplies(fogSegment(call.groundLevel, access))) mix.push_back(call);
  }
  return mix;
}

struct BareResult {
  double length;
  double tau;
  double opacity;
};

// The arithmetic of one segment and nothing else, with the platform's own pow and exp: heights, two powers,
// the first form of τ and one exponential. No guards, no sample.
inline BareResult bareArithmetic(const FogCall &call) {
  const HostVolumeAccess &access = call.access;
  const double length = access.farDistance - access.nearDistance;
  const double d = std::fabs(access.directionHeight) >= kFogMinSlope ? access.directionHeight : kFogMinSlope;
  const double h0 = (access.originHeight - call.groundLevel) + d * access.nearDistance;
  const double h1 = h0 + d * length;
  const double p0 = std::pow(call.falloff * h0, call.exponent);
  const double p1 = std::pow(call.falloff * h1, call.exponent);
  const double tau = (p0 * h1 - p1 * h0) / ((1 - call.exponent) * p1 * p0 * d);
  return {length, tau, 1 - std::exp(-tau)};
}

}  // namespace fogbench
