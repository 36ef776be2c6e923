// Sweeps integrateFog over seeded random closed-form segments and prints, per case, the exact doubles
// that the integral starts from and the optical depth it hands over, for tools/fog_reference.py to
// compare with exact arithmetic. Every target prints the same inputs for the same seed.

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "effect/fog_integral.h"

namespace {

constexpr const char *kUsage =
    "usage: fog_accuracy [--cases N] [--seed S]\n"
    "Prints N seeded fog segments (default 2000, seed 1), one per line as hex floats:\n"
    "  falloff exponent slope nearHeight length opticalDepth\n"
    "slope, nearHeight and length as the integral derives them from the access record,\n"
    "opticalDepth as integrateFog hands it to the sample sink. Lines starting with '#' are comments.\n";

// Doubles made from raw engine output with IEEE arithmetic and exact library functions only:
// std::mt19937_64 is the same on every target, the distributions of <random> and the library's exp
// and log are not.
class SweepSource {
public:
  explicit SweepSource(std::uint64_t seed) : engine_(seed) {}

  // Uniform in [0, 1): the top 53 bits of one draw.
  double unit() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

  double uniform(double low, double high) { return low + (high - low) * unit(); }

  bool chance(double probability) { return unit() < probability; }

  double sign() { return chance(0.5) ? 1.0 : -1.0; }

  // Log-uniform in [low, high] by octaves: the position in octaves is uniform and the value is linear
  // within its octave, so that only exact operations (frexp, ldexp, floor) are needed. The density
  // differs from 1/x by less than a factor of 2; the bounds are kept exactly.
  double logUniform(double low, double high) {
    const double value = fromOctaves(uniform(toOctaves(low), toOctaves(high)));
    return value < low ? low : value > high ? high : value;
  }

private:
  // v = (1 + r)·2^k with r in [0, 1) is k + r octaves.
  static double toOctaves(double value) {
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent); // in [0.5, 1)
    return (exponent - 1) + (2 * fraction - 1);
  }

  static double fromOctaves(double octaves) {
    const double whole = std::floor(octaves);
    return std::ldexp(1 + (octaves - whole), static_cast<int>(whole));
  }

  std::mt19937_64 engine_;
};

struct SweepCase {
  double falloff;
  double exponent;
  double groundLevel;
  HostVolumeAccess access;
};

double drawExponent(SweepSource &source) {
  const double kind = source.unit();
  if (kind < 0.45) return source.uniform(-4, 12);
  // Within 1e-15..1e-3 of 1, on both sides: where the first form's (1 − e) cancels.
  if (kind < 0.80) return 1 + source.sign() * source.logUniform(1e-15, 1e-3);
  if (kind < 0.88) return 1;
  // Whole exponents -4..12: 0 is a uniform density.
  return std::floor(source.uniform(-4, 13));
}

// Height change per unit of distance: about a third each rising, falling, and level or nearly so.
double drawDirectionHeight(SweepSource &source) {
  const double kind = source.unit();
  if (kind < 0.35) return source.logUniform(1e-7, 1);
  if (kind < 0.70) return -source.logUniform(1e-7, 1);
  if (kind < 0.85) return 0;
  // Below the floor on either side; the integral takes it as level.
  return source.sign() * source.logUniform(1e-12, 0.99e-7);
}

// A falling segment ends at or above kFogMinHeight: either a length that fits above the ground,
// or a far height in range and the length that reaches it.
double drawFallingLength(SweepSource &source, double nearHeight, double slope) {
  const double room = (nearHeight - kFogMinHeight) / -slope;
  if (!(room >= 1e-9)) return -1;
  if (source.chance(0.5)) return source.logUniform(1e-9, room < 1e4 ? room : 1e4);
  const double farHeight = source.logUniform(kFogMinHeight, nearHeight);
  return (nearHeight - farHeight) / -slope;
}

// One case, or false when the draw leaves the sweep's ranges or lands in the ground branch.
bool drawCase(SweepSource &source, SweepCase &out) {
  // One case in ten is a deep fall: the far end 4..10^5 times lower than the near end, where the far
  // height's rounding error is large against the far height itself (ε·h0/h1) and the density weighs it with
  // the exponent. Its falloff puts f·h1 in 1..10, so that the depth lies in the reference's range: the other
  // draws seldom fall as deep and then mostly land far above that range.
  const bool deepFall = source.chance(0.1);
  double wantedNearHeight = 0, wantedFarHeight = 0;
  if (deepFall) {
    wantedNearHeight = source.logUniform(1e3, 1e4);
    wantedFarHeight = wantedNearHeight * source.logUniform(1e-5, 0.25);
    out.falloff = source.logUniform(1, 10) / wantedFarHeight;
    out.exponent = source.uniform(1.5, 12);
  } else {
    out.falloff = source.logUniform(0.01, 100);
    out.exponent = drawExponent(source);
  }
  out.groundLevel = source.chance(0.5) ? 0 : source.sign() * source.logUniform(1e-3, 1e3);

  HostVolumeAccess &access = out.access;
  access = HostVolumeAccess{};
  access.rayFlags = kHostRayEvaluate;
  access.directionHeight = deepFall ? -source.logUniform(1e-3, 1) : drawDirectionHeight(source);
  access.nearDistance = source.chance(0.3) ? 0 : source.logUniform(1e-3, 1e3);
  if (!deepFall) wantedNearHeight = source.logUniform(kFogMinHeight, 1e4);
  const double slope = std::fabs(access.directionHeight) >= kFogMinSlope ? access.directionHeight : kFogMinSlope;
  access.originHeight = out.groundLevel + (wantedNearHeight - slope * access.nearDistance);
  access.farDistance = access.nearDistance;

  // The near height as the integral finds it, which rounding may have moved from the wanted one.
  const FogSegment nearEnd = fogSegment(out.groundLevel, access);
  const double length = deepFall            ? (nearEnd.nearHeight - wantedFarHeight) / -nearEnd.slope
                        : nearEnd.slope < 0 ? drawFallingLength(source, nearEnd.nearHeight, nearEnd.slope)
                                            : source.logUniform(1e-9, 1e4);
  if (!(length >= 1e-9 && length <= 1e4)) return false;
  access.farDistance = access.nearDistance + length;

  const FogSegment segment = fogSegment(out.groundLevel, access);
  return segment.length > 0 && fogClosedFormApplies(segment);
}

struct CapturedSample {
  HostVolumeSample sample;
  int count = 0;
};

void captureSample(void *hostContext, HostVolumeSample *sample) {
  CapturedSample &captured = *static_cast<CapturedSample *>(hostContext);
  captured.sample = *sample;
  ++captured.count;
}

bool parseCount(const char *text, std::uint64_t &out) {
  char *end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || text[0] == '-') return false;
  out = value;
  return true;
}

} // namespace

int main(int argc, char **argv) {
  std::uint64_t cases = 2000;
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::uint64_t *target = std::strcmp(argv[i], "--cases") == 0 ? &cases
                            : std::strcmp(argv[i], "--seed") == 0 ? &seed
                                                                   : nullptr;
    if (target == nullptr || i + 1 == argc || !parseCount(argv[i + 1], *target)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    ++i;
  }

  const double color[3] = {1, 1, 1};
  SweepSource source(seed);
  std::printf("# fog_accuracy: %" PRIu64 " cases, seed %" PRIu64 "\n", cases, seed);
  std::printf("# falloff exponent slope nearHeight length opticalDepth\n");
  for (std::uint64_t n = 0; n < cases;) {
    SweepCase sweepCase;
    if (!drawCase(source, sweepCase)) continue;
    CapturedSample captured;
    sweepCase.access.hostContext = &captured;
    sweepCase.access.sampleSink = captureSample;
    integrateFog(color, sweepCase.falloff, sweepCase.exponent, sweepCase.groundLevel, sweepCase.access);
    if (captured.count != 1) {
      std::fprintf(stderr, "fog_accuracy: integrateFog handed over %d samples for one segment\n", captured.count);
      return 2;
    }
    const FogSegment segment = fogSegment(sweepCase.groundLevel, sweepCase.access);
    std::printf("%a %a %a %a %a %a\n", sweepCase.falloff, sweepCase.exponent, segment.slope, segment.nearHeight,
                segment.length, captured.sample.opticalDepth[0]);
    ++n;
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}
