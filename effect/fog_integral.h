#pragma once
// The fog integral over one ray segment: density (f·h)^(−e) at height h above the ground plane,
// integrated in closed form along the segment.

#include "records/volume.h"

// Heights at or below this lie "at the ground": the closed form is not used there.
constexpr double kFogMinHeight = 1e-7;
// The smallest |directionHeight| used unchanged; smaller slopes (level rays) become +kFogMinSlope.
constexpr double kFogMinSlope = 1e-7;
// Optical depth handed over for a segment at the ground, and for an infinite one.
constexpr double kFogOpaqueDepth = 1e6;

// The segment as the integral sees it.
struct FogSegment {
  double length;     // L = farDistance − nearDistance
  double slope;      // d: directionHeight, floored away from level
  double nearHeight; // h0: height above the ground at the near end
  double farHeight;  // h1 = h0 + d·L
};

// The segment of an access record over a ground plane at groundLevel.
FogSegment fogSegment(double groundLevel, const HostVolumeAccess &access) noexcept;

// True where both ends lie at least kFogMinHeight above the ground (NaN heights are not).
bool fogClosedFormApplies(const FogSegment &segment) noexcept;

// τ = ∫ (f·h(t))^(−e) dt over a closed-form segment. Never NaN for inputs that are not NaN; an infinite
// depth comes back as ±kFogOpaqueDepth.
double fogOpticalDepth(double falloff, double exponent, const FogSegment &segment) noexcept;

// Integrates one segment, hands one sample to access.sampleSink and returns what the host gets back:
// nearDistance after a closed-form segment, 1.0 after a ground segment. For inputs that are not NaN the
// sample's depth is a finite number (a depth past the doubles is ±kFogOpaqueDepth), and for any inputs its
// colour is finite. The same inputs give the same bits on every target, whatever the caller's x87 control
// word and MXCSR: a call in another MXCSR state computes in the default one (0x1F80) and gives the caller's
// back before the sink runs.
double integrateFog(const double color[3], double falloff, double exponent, double groundLevel,
                    const HostVolumeAccess &access) noexcept;
