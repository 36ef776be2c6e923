// The same bits on every target: one digest of integrateFog's samples over a few thousand segments, the
// same committed value for the native, linux32 and win32 builds and for any floating-point state the
// host leaves behind. The segments are made with integer arithmetic and exact bit patterns alone, so that
// every target integrates the very same inputs.

#include "effect/fog_integral.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/double_bits.h"
#include "tests/floating_point_state.h"
#include "tests/seeded_digest.h"

namespace {

// Random inputs from splitmix64's sequence.
class Bits : public SplitMix64 {
public:
  using SplitMix64::SplitMix64;
  // 0..count−1 (the bias of the modulo is of no matter here).
  unsigned below(unsigned count) { return static_cast<unsigned>(next() % count); }
  bool chance(unsigned percent) { return below(100) < percent; }
  double sign() { return chance(50) ? 1.0 : -1.0; }
  // 2^k·(1 + m·2^−52) with k in [low, high] and m random: log-uniform by octaves, built from its bits.
  double octaves(int low, int high) {
    const std::uint64_t exponent = static_cast<std::uint64_t>(low + 1023 + static_cast<int>(below(high - low + 1)));
    return fromBits(exponent << 52 | next() >> 12);
  }
  // Any double at all: NaN, infinities, subnormals and zeros among them.
  double anyDouble() { return fromBits(next()); }
};

struct Segment {
  double color[3];
  double falloff, exponent, groundLevel;
  double originHeight, directionHeight, nearDistance, farDistance;
};

// Fog and rays as a scene has them: falloffs 2^−7..2^7, exponents around 1 and over −4..12, rays level,
// nearly level and steep, ground segments and backward segments among them.
Segment realisticSegment(Bits &bits) {
  Segment s{};
  for (double &channel : s.color) channel = bits.unit();
  s.falloff = bits.octaves(-7, 6);
  const unsigned kind = bits.below(10);
  s.exponent = kind < 4   ? -4 + 16 * bits.unit()
               : kind < 7 ? 1 + bits.sign() * bits.octaves(-50, -10)
               : kind < 8 ? 1
                          : static_cast<double>(static_cast<int>(bits.below(17)) - 4);
  s.groundLevel = bits.chance(50) ? 0 : bits.sign() * bits.octaves(-10, 9);
  const unsigned ray = bits.below(20);
  s.directionHeight = ray < 3 ? 0 : ray < 5 ? bits.sign() * bits.octaves(-40, -24) : bits.sign() * bits.octaves(-20, 0);
  s.nearDistance = bits.chance(30) ? 0 : bits.octaves(-10, 9);
  const double nearHeight = bits.octaves(-23, 13);
  s.originHeight = s.groundLevel + (nearHeight - s.directionHeight * s.nearDistance);
  const double length = bits.octaves(-20, 13);
  s.farDistance = bits.chance(5) ? s.nearDistance - length : s.nearDistance + length;
  return s;
}

// Values at the edges of the integral's guards and of doubles.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEdges[] = {0,    -0.0, 1,     -1,    1e-7, 1e-7 * (1 - 0x1p-53), 0x1p-64, 0x1p64, 0x1p300,
                             1e15, 1e308, -1e308, 5e-324, 0x1p-1022, 0.25, 1 + 0x1p-52, 1 - 0x1p-53, 40,
                             700,  -700, std::numeric_limits<double>::max(), kInf, -kInf,
                             std::numeric_limits<double>::quiet_NaN()};

// Every input an edge value, a neighbour of one, any double or a realistic value.
double extremeValue(Bits &bits, double realistic) {
  const unsigned kind = bits.below(8);
  if (kind < 3) return kEdges[bits.below(sizeof kEdges / sizeof kEdges[0])];
  if (kind < 4) return kEdges[bits.below(sizeof kEdges / sizeof kEdges[0])] * (1 + bits.sign() * 0x1p-52);
  if (kind < 6) return bits.anyDouble();
  return realistic;
}

Segment extremeSegment(Bits &bits) {
  const Segment r = realisticSegment(bits);
  Segment s{};
  for (int c = 0; c < 3; ++c) s.color[c] = bits.chance(90) ? r.color[c] : extremeValue(bits, r.color[c]);
  s.falloff = extremeValue(bits, r.falloff);
  s.exponent = extremeValue(bits, r.exponent);
  s.groundLevel = extremeValue(bits, r.groundLevel);
  s.originHeight = extremeValue(bits, r.originHeight);
  s.directionHeight = extremeValue(bits, r.directionHeight);
  s.nearDistance = extremeValue(bits, r.nearDistance);
  s.farDistance = extremeValue(bits, r.farDistance);
  return s;
}

// FNV-1a over the samples' doubles.
class Digest : public Fnv1a {
public:
  void add(double value) {
    // A NaN's sign and payload are not part of its value (and no host can tell them apart): one pattern.
    Fnv1a::add(value != value ? std::numeric_limits<double>::quiet_NaN() : value);
  }
};

struct Outcome {
  HostVolumeSample sample;
  double result;
  unsigned sinkState;  // MXCSR as the sink saw it, without the exception flags
};

void keepSample(void *hostContext, HostVolumeSample *sample) {
  Outcome &outcome = *static_cast<Outcome *>(hostContext);
  outcome.sample = *sample;
  outcome.sinkState = _mm_getcsr() & ~kMxcsrExceptionFlags;
}

constexpr int kRealisticSegments = 3000;
constexpr int kExtremeSegments = 2000;

// The realistic segments, then the extreme ones; made once, in the program's own floating-point state.
const std::vector<Segment> &digestSegments() {
  static const std::vector<Segment> segments = [] {
    Bits bits(20261218);
    std::vector<Segment> made;
    for (int n = 0; n < kRealisticSegments + kExtremeSegments; ++n) {
      made.push_back(n < kRealisticSegments ? realisticSegment(bits) : extremeSegment(bits));
    }
    return made;
  }();
  return segments;
}

// integrateFog over every segment, in whatever state the caller is in.
std::vector<Outcome> integrateAll() {
  std::vector<Outcome> outcomes(digestSegments().size());
  for (std::size_t n = 0; n < outcomes.size(); ++n) {
    const Segment &s = digestSegments()[n];
    HostVolumeAccess access{};
    access.hostContext = &outcomes[n];
    access.sampleSink = keepSample;
    access.originHeight = s.originHeight;
    access.directionHeight = s.directionHeight;
    access.nearDistance = s.nearDistance;
    access.farDistance = s.farDistance;
    outcomes[n].result = integrateFog(s.color, s.falloff, s.exponent, s.groundLevel, access);
  }
  return outcomes;
}

std::uint64_t digestOf(const std::vector<Outcome> &outcomes) {
  Digest digest;
  for (const Outcome &outcome : outcomes) {
    const HostVolumeSample &sample = outcome.sample;
    digest.add(outcome.result);
    for (double field : {sample.startDistance, sample.segmentLength}) digest.add(field);
    for (double depth : sample.opticalDepth) digest.add(depth);
    for (double channel : sample.color) digest.add(channel);
  }
  return digest.value();
}

// The one digest that every target computes. Where the integral changes on purpose, this changes with it:
// print the new value with --gtest_filter=FogDigest.* on one target and check that the others agree.
constexpr std::uint64_t kFogDigest = 0x99bafa750964f941u;

TEST(FogDigest, SamplesHaveTheSameBitsOnEveryTarget) {
  const std::uint64_t digest = digestOf(integrateAll());
  EXPECT_EQ(digest, kFogDigest) << std::hex << "digest 0x" << digest;
}

// The integral computes in SSE2 alone and in round-to-nearest whatever the caller's state: x87 precision
// of 24, 53 and 64 bits (0x7F, 0x27F, 0x37F), every MXCSR rounding mode, flush-to-zero and
// denormals-are-zero, and with every exception unmasked (which would trap on the first infinite power).
TEST(FogDigest, SamplesHaveTheSameBitsWhateverTheHostsFloatingPointState) {
#ifdef __wasm__
  GTEST_SKIP() << "WebAssembly has one floating-point state: round to nearest, subnormals kept, no traps";
#else
  const struct {
    std::uint16_t x87Control;
    unsigned mxcsr;
  } states[] = {
      {0x037F, 0x1F80}, {0x027F, 0x1F80}, {0x007F, 0x1F80}, {0x027F, 0x9FC0},
      {0x027F, 0x3F80}, {0x027F, 0x5F80}, {0x027F, 0x7F80}, {0x037F, 0xFFC0},
      {0x027F, 0x1F80 | kMxcsrExceptionFlags}, {0x027F, 0x0000},
  };
  for (const auto &state : states) {
    digestSegments();
    std::vector<Outcome> outcomes;
    const FloatingPointWords saved = FloatingPointWords::ofThisThread();
    FloatingPointWords{state.x87Control, state.mxcsr}.restoreOnThisThread();
    // restoreOnThisThread clears the exception flags, which one row sets on purpose.
    if (state.mxcsr & kMxcsrExceptionFlags) _mm_setcsr(state.mxcsr);
    outcomes = integrateAll();
    const unsigned mxcsrAfter = _mm_getcsr();
    saved.restoreOnThisThread();
    EXPECT_EQ(digestOf(outcomes), kFogDigest)
        << std::hex << "x87 control 0x" << state.x87Control << ", MXCSR 0x" << state.mxcsr;
    // The host's own state is the host's: its rounding, flush and mask bits are as it left them, when
    // the call returns and already when the sink runs.
    EXPECT_EQ(mxcsrAfter & ~kMxcsrExceptionFlags, state.mxcsr & ~kMxcsrExceptionFlags)
        << std::hex << "MXCSR 0x" << state.mxcsr;
    const auto inAnotherState = [&](const Outcome &outcome) {
      return outcome.sinkState != (state.mxcsr & ~kMxcsrExceptionFlags);
    };
    EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(), inAnotherState), 0)
        << std::hex << "MXCSR 0x" << state.mxcsr;
  }
#endif
}

}  // namespace
