#include "effect/fog_integral.h"

#include <cmath>

FogSegment fogSegment(double groundLevel, const HostVolumeAccess &access) noexcept {
  FogSegment segment;
  segment.length = access.farDistance - access.nearDistance;
  double slope = access.directionHeight;
  // A level or nearly level ray (a slightly falling one too) is taken as rising by kFogMinSlope.
  if (!(std::fabs(slope) >= kFogMinSlope)) slope = kFogMinSlope;
  segment.slope = slope;
  segment.nearHeight = (access.originHeight - groundLevel) + slope * access.nearDistance;
  segment.farHeight = segment.nearHeight + slope * segment.length;
  return segment;
}

bool fogClosedFormApplies(const FogSegment &segment) noexcept {
  return segment.nearHeight >= kFogMinHeight && segment.farHeight >= kFogMinHeight;
}

double fogOpticalDepth(double falloff, double exponent, const FogSegment &s) noexcept {
  const double p0 = std::pow(falloff * s.nearHeight, exponent);
  const double p1 = std::pow(falloff * s.farHeight, exponent);
  return (p0 * s.farHeight - p1 * s.nearHeight) / ((1 - exponent) * p1 * p0 * s.slope);
}

double integrateFog(const double color[3], double falloff, double exponent, double groundLevel,
                    const HostVolumeAccess &access) noexcept {
  const FogSegment segment = fogSegment(groundLevel, access);
  HostVolumeSample sample;
  sample.startDistance = access.nearDistance;
  sample.segmentLength = segment.length;
  double result;
  if (fogClosedFormApplies(segment)) {
    const double tau = fogOpticalDepth(falloff, exponent, segment);
    double opacity = 1 - std::exp(-tau);
    if (!(opacity >= 0)) opacity = 0;
    else if (opacity > 1) opacity = 1;
    for (int c = 0; c < 3; ++c) {
      sample.opticalDepth[c] = tau;
      sample.color[c] = color[c] * opacity;
    }
    result = access.nearDistance;
  } else {
    for (int c = 0; c < 3; ++c) {
      sample.opticalDepth[c] = kFogOpaqueDepth;
      sample.color[c] = color[c];
    }
    result = 1.0;
  }
  access.sampleSink(access.hostContext, &sample);
  return result;
}
