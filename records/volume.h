#pragma once
// The records of one volumetric evaluation: what the host hands over for a ray segment, and the sample
// that the effect hands back.

#include <cstdint>

#include "records/layout.h"

struct HostVolumeSample;

// Called once per evaluation with the access record's hostContext; the sample lives only during the call.
using HostSampleSink = void (*)(void *hostContext, HostVolumeSample *sample);

// One ray segment, as the host passes it to the evaluate callback. The effect only reads it.
struct HostVolumeAccess {
  void *hostContext;           // passed back unchanged to sampleSink
  std::uint32_t rayFlags;      // bit 0x2: the host asks for evaluate rather than evaluateAlternate
  unsigned char reserved08[16];
  double originHeight;         // height coordinate of the ray's origin
  unsigned char reserved20[16];
  double directionHeight;      // change of height per unit of ray distance
  unsigned char reserved38[32];
  double farDistance;          // ray distance of the segment's far end
  double nearDistance;         // ray distance of the segment's near end
  unsigned char reserved68[16];
  HostSampleSink sampleSink;   // takes the one sample of this evaluation
};
VX_HOST_OFFSET(HostVolumeAccess, hostContext, 0);
VX_HOST_OFFSET(HostVolumeAccess, rayFlags, 4);
VX_HOST_OFFSET(HostVolumeAccess, reserved08, 8);
VX_HOST_OFFSET(HostVolumeAccess, originHeight, 24);
VX_HOST_OFFSET(HostVolumeAccess, reserved20, 32);
VX_HOST_OFFSET(HostVolumeAccess, directionHeight, 48);
VX_HOST_OFFSET(HostVolumeAccess, reserved38, 56);
VX_HOST_OFFSET(HostVolumeAccess, farDistance, 88);
VX_HOST_OFFSET(HostVolumeAccess, nearDistance, 96);
VX_HOST_OFFSET(HostVolumeAccess, reserved68, 104);
VX_HOST_OFFSET(HostVolumeAccess, sampleSink, 120);

// Bit of rayFlags that routes an evaluation to evaluate (set) or evaluateAlternate (clear).
constexpr std::uint32_t kHostRayEvaluate = 0x2;

// The fog over one segment, built by the effect in its own storage.
struct HostVolumeSample {
  double startDistance;   // the segment's nearDistance
  double segmentLength;   // farDistance - nearDistance
  double opticalDepth[3]; // per colour channel; the fog writes one value to all three
  double color[3];        // colour the fog adds over the segment
};
VX_HOST_OFFSET(HostVolumeSample, startDistance, 0);
VX_HOST_OFFSET(HostVolumeSample, segmentLength, 8);
VX_HOST_OFFSET(HostVolumeSample, opticalDepth, 16);
VX_HOST_OFFSET(HostVolumeSample, color, 40);
VX_HOST_SIZE(HostVolumeSample, 64);
