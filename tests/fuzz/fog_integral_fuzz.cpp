// integrateFog on any ten doubles (fog colour, falloff, exponent, ground level, origin height, direction
// height, near and far distance, 80 bytes), with what the integral promises as the oracle:
// - exactly one sample, and the result is nearDistance after a closed-form segment or 1.0 at the ground;
// - inputs that are not NaN give a finite depth (one past the doubles comes back as ±kFogOpaqueDepth);
// - any inputs give a finite colour, and a finite fog colour one whose channels lie between 0 and the fog
//   colour's channel (the opacity in [0, 1]).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "effect/fog_integral.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Capture {
  int samples = 0;
  HostVolumeSample sample{};
};

void captureSample(void *context, HostVolumeSample *sample) {
  auto *capture = static_cast<Capture *>(context);
  ++capture->samples;
  capture->sample = *sample;
}

constexpr std::size_t kInputs = 10;

[[noreturn]] void finding(const char *what, const double (&in)[kInputs], const HostVolumeSample &sample) {
  char detail[768];
  std::snprintf(detail, sizeof detail,
                "colour (%.17g, %.17g, %.17g) falloff %.17g exponent %.17g ground %.17g origin %.17g "
                "direction %.17g near %.17g far %.17g -> depth %.17g colour (%.17g, %.17g, %.17g)",
                in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], in[8], in[9], sample.opticalDepth[0],
                sample.color[0], sample.color[1], sample.color[2]);
  fuzzFinding(what, detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size != kInputs * sizeof(double)) return -1; // not an input of this target: kept out of the corpus
  double in[kInputs];
  std::memcpy(in, data, sizeof in);
  const double color[3] = {in[0], in[1], in[2]};
  const double falloff = in[3], exponent = in[4], ground = in[5];

  Capture capture;
  HostVolumeAccess access{};
  access.hostContext = &capture;
  access.originHeight = in[6];
  access.directionHeight = in[7];
  access.nearDistance = in[8];
  access.farDistance = in[9];
  access.sampleSink = captureSample;
  const double result = integrateFog(color, falloff, exponent, ground, access);
  const HostVolumeSample &sample = capture.sample;

  if (capture.samples != 1) finding("not exactly one sample", in, sample);
  const bool closedForm = fogClosedFormApplies(fogSegment(ground, access));
  const double expected = closedForm ? access.nearDistance : 1.0;
  if (std::memcmp(&result, &expected, sizeof result) != 0) finding("the result is neither near nor 1.0", in, sample);
  const double depth = sample.opticalDepth[0];
  if (std::memcmp(&sample.opticalDepth[1], &depth, sizeof depth) != 0 ||
      std::memcmp(&sample.opticalDepth[2], &depth, sizeof depth) != 0)
    finding("the channels' depths differ", in, sample);

  const bool noNaN = std::none_of(in, in + kInputs, [](double x) { return std::isnan(x); });
  if (noNaN && !std::isfinite(depth)) finding("a depth that is not finite, from inputs that are not NaN", in, sample);
  for (int c = 0; c < 3; ++c) {
    if (!std::isfinite(sample.color[c])) finding("a colour that is not finite", in, sample);
    if (!std::isfinite(color[c])) continue;
    const double low = std::min(0.0, color[c]), high = std::max(0.0, color[c]);
    if (!(sample.color[c] >= low && sample.color[c] <= high))
      finding("a colour channel outside [0, the fog colour's channel]", in, sample);
  }
  return 0;
}
