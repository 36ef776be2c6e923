#include "effect/fog_integral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/worked_examples.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Ray {
  double originHeight, directionHeight, nearDistance, farDistance;
};
struct Fog {
  double color[3];
  double falloff, exponent, groundLevel;
};

// What the host's sampleSink receives, and how often.
struct SinkRecord {
  int calls = 0;
  void *context = nullptr;
  HostVolumeSample sample{};
};
void recordSample(void *hostContext, HostVolumeSample *sample) {
  auto *record = static_cast<SinkRecord *>(hostContext);
  ++record->calls;
  record->context = hostContext;
  record->sample = *sample;
}

struct Evaluation {
  HostVolumeSample sample;
  double result;
};
Evaluation evaluate(const Fog &fog, const Ray &ray) {
  SinkRecord record;
  HostVolumeAccess access{};
  access.hostContext = &record;
  access.originHeight = ray.originHeight;
  access.directionHeight = ray.directionHeight;
  access.nearDistance = ray.nearDistance;
  access.farDistance = ray.farDistance;
  access.sampleSink = recordSample;
  const double result = integrateFog(fog.color, fog.falloff, fog.exponent, fog.groundLevel, access);
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.context, &record);
  return {record.sample, result};
}

double depth(double f, double e, double h0, double d, double length) {
  HostVolumeAccess access{};
  access.originHeight = h0;
  access.directionHeight = d;
  access.farDistance = length;
  return fogOpticalDepth(f, e, fogSegment(0, access));
}

TEST(FogIntegral, WorkedExamples) {
  for (const WorkedExample &example : kWorkedExamples) {
    SCOPED_TRACE(example.name);
    const Fog fog{{example.color[0], example.color[1], example.color[2]}, example.falloff, example.exponent,
                  example.groundLevel};
    const Evaluation got = evaluate(
        fog, {example.originHeight, example.directionHeight, example.nearDistance, example.farDistance});
    EXPECT_NEAR(got.sample.startDistance, example.startDistance, 5e-9);
    EXPECT_NEAR(got.sample.segmentLength, example.segmentLength, 5e-9);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got.sample.opticalDepth[c], example.opticalDepth, 5e-9);
      EXPECT_NEAR(got.sample.color[c], example.sampleColor[c], 5e-9);
    }
    EXPECT_NEAR(got.result, example.result, 5e-9);
  }
}

// Cases at the edges of the two branches, each with the whole sample it must give.
struct EdgeCase {
  const char *name;
  Ray ray;
  double opticalDepth;  // NaN: closed form, only checked to be what the level-floored ray gives
  double colorScale;    // the sample's colour over the fog colour
  double result;
};

TEST(FogIntegral, BranchEdges) {
  const Fog fog{{0.5, 0.25, 1.0}, 2, 2, 0};
  const double levelDepth = evaluate(fog, {1, 0, 0, 10}).sample.opticalDepth[0];
  const EdgeCase cases[] = {
      {"slightly falling ray is floored to rising", {1, -0.5e-7, 0, 10}, levelDepth, NAN, 0},
      {"slightly rising ray is floored", {1, 0.99e-7, 0, 10}, levelDepth, NAN, 0},
      {"NaN direction is floored", {1, kNaN, 0, 10}, levelDepth, NAN, 0},
      {"zero length above the ground", {1, 0.3, 2, 2}, 0, 0, 2},
      {"lower end exactly at the smallest height", {1e-7, 1, 0, 1}, NAN, NAN, 0},
      {"lower end just under the smallest height", {std::nextafter(1e-7, 0.0), 1, 0, 1}, 1e6, 1, 1},
      {"crossing the ground plane", {0.5, -0.25, 1, 4}, 1e6, 1, 1},
      {"under the ground", {-3, 0.5, 0, 1}, 1e6, 1, 1},
      {"NaN origin height", {kNaN, 0.5, 0, 1}, 1e6, 1, 1},
      {"infinite near and far distance", {1, -0.5, kInf, kInf}, 1e6, 1, 1},
  };
  for (const EdgeCase &edge : cases) {
    SCOPED_TRACE(edge.name);
    const Evaluation got = evaluate(fog, edge.ray);
    EXPECT_EQ(got.sample.startDistance, edge.ray.nearDistance);
    EXPECT_EQ(got.result, edge.result);
    const double tau = got.sample.opticalDepth[0];
    if (!std::isnan(edge.opticalDepth)) {
      EXPECT_DOUBLE_EQ(tau, edge.opticalDepth);
    }
    EXPECT_GE(tau, 0);
    const double scale = std::isnan(edge.colorScale) ? 1 - std::exp(-tau) : edge.colorScale;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(got.sample.opticalDepth[c], tau);
      EXPECT_DOUBLE_EQ(got.sample.color[c], fog.color[c] * scale);
    }
  }
}

TEST(FogIntegral, FarEndBeforeNearEndGivesNegativeDepthAndNoColour) {
  const Fog fog{{1, 1, 1}, 2, 2, 0};
  const Evaluation forward = evaluate(fog, {0.5, 0.6, 1, 4});
  const Evaluation backward = evaluate(fog, {0.5, 0.6, 4, 1});
  EXPECT_EQ(backward.sample.segmentLength, -3);
  EXPECT_NEAR(backward.sample.opticalDepth[0], -forward.sample.opticalDepth[0], 1e-15);
  for (double channel : backward.sample.color) EXPECT_EQ(channel, 0);
  EXPECT_EQ(backward.result, 4);
}

// The closed form must be one function of the segment: additive along a ray, the same for the stretch
// crossed the other way, whichever of its evaluations serves each piece.
struct Stretch {
  double f, e, h0, d, length;
};
// Dyadic heights, slopes and lengths: every end and split point below is exact in binary, so each
// comparison is between two evaluations of one and the same stretch of space.
const Stretch kStretches[] = {
    {2, 2, 0.5, 0.625, 4},                 {0.5, 1.5, 3, -0.5, 4},
    {0.01, 12, 0x1p-10, 0.25, 64},         {100, -4, 0x1p-20, 0.875, 0x1p-10},
    {1, 1, 0.375, 0x1p-7, 64},             {3, 1 + 0x1p-30, 2, -0x1p-4, 16},
    {0.2, 1 - 0x1p-10, 1024, -0.75, 1024}, {5, 3, 8192, -1, 8192 - 0x1p-10},
    {2, 2, 1, 0x1p-23, 8192},              {7, 0.5, 0x1p-23, 1, 8192},
    {0.05, 6, 40, -0x1p-6, 2048 - 0x1p-4}, {1.5, 1 - 0x1p-52, 0.75, 0.75, 3},
};

TEST(FogIntegral, DepthIsAdditiveAlongTheRay) {
  for (const Stretch &s : kStretches) {
    for (double split : {0x1p-20, 0.25, 0.5, 0.875}) {
      SCOPED_TRACE(testing::Message() << "f " << s.f << " e " << s.e << " h0 " << s.h0 << " split " << split);
      const double first = s.length * split;
      const double whole = depth(s.f, s.e, s.h0, s.d, s.length);
      const double pieces = depth(s.f, s.e, s.h0, s.d, first) +
                            depth(s.f, s.e, s.h0 + s.d * first, s.d, s.length - first);
      EXPECT_NEAR(pieces / whole, 1, 1e-12);
    }
  }
}

TEST(FogIntegral, DepthIsTheSameCrossedEitherWay) {
  for (const Stretch &s : kStretches) {
    SCOPED_TRACE(testing::Message() << "f " << s.f << " e " << s.e << " h0 " << s.h0 << " d " << s.d);
    const double there = depth(s.f, s.e, s.h0, s.d, s.length);
    const double back = depth(s.f, s.e, s.h0 + s.d * s.length, -s.d, s.length);
    EXPECT_NEAR(back / there, 1, 1e-12);
  }
}

TEST(FogIntegral, ExponentOneIsTheLogarithmicLimit) {
  for (const Stretch &s : kStretches) {
    const double limit = std::log1p(s.d * s.length / s.h0) / (s.f * s.d);
    EXPECT_NEAR(depth(s.f, 1, s.h0, s.d, s.length) / limit, 1, 1e-14) << "h0 " << s.h0 << " d " << s.d;
  }
}

TEST(FogIntegral, DepthIsContinuousAcrossExponentOne) {
  for (const Stretch &s : kStretches) {
    const double atOne = depth(s.f, 1, s.h0, s.d, s.length);
    for (double offset : {1e-15, 1e-12, 1e-9, 1e-6, 1e-3}) {
      for (double e : {1 - offset, 1 + offset}) {
        const double near = depth(s.f, e, s.h0, s.d, s.length);
        // dτ/de is bounded by τ·(|ln f| + max |ln h|) on the segment.
        const double bound = offset * (std::fabs(std::log(s.f)) + 20) * 2;
        EXPECT_NEAR(near / atOne, 1, bound) << "e " << e << " h0 " << s.h0;
      }
    }
  }
}

// Segments where the integral's choice of evaluation decides its accuracy, against their depth at 50
// digits (tools/fog_reference.py's depth_at on these very doubles, rounded to the nearest double): ends
// whose powers h^(1−e) lie within a factor e^(1/8) of each other, where their difference would cancel, and
// falls to 1/360..1/85 of the near height, where the far height's rounding error must be recovered. The
// worst of them is 3.8e-16 (1.7 ulp); the bound leaves a factor 2.6 above it, and an evaluation that
// lets either slip loses a factor 100 or more here.
struct ReferenceDepth {
  const char *name;
  double f, e, h0, d, length;
  double reference;
};

TEST(FogIntegral, DepthMatchesAHighPrecisionReference) {
  const ReferenceDepth cases[] = {
      {"close powers, level", 0x1.ce3ab59bfbcbcp+5, 9, 0x1.defdd7c8f4372p-6, 0x1.ad7f29abcaf48p-24,
       0x1.e57c90acdd750p+8, 0x1.13728595219cap+2},
      {"close powers, rising", 0x1.88033cae2be7ep-4, 0x1.77ddfa58743dbp+3, 0x1.70600d9869780p+5,
       0x1.16e03073d6e90p-16, 0x1.cf923c3b87890p+11, 0x1.a342212155407p-14},
      {"close powers, falling", 0x1.a1834ece63f6cp+4, 0x1.086973c126c69p+3, 0x1.3e427e22f4599p-5,
       -0x1.b91f2f52f1710p-15, 0x1.4cf9ab12d7e80p+0, 0x1.2b8ee0d34c091p+0},
      {"fall to 1/360", 0x1.fd8f5275c46adp-3, 0x1.77b5cdb70d095p+3, 0x1.02c2431a42b00p+12, -0x1.9708d565f7a40p-1,
       0x1.4493bd6d4a414p+12, 0x1.6f132cb87873ep-18},
      {"fall to 1/150", 0x1.9b731dce937efp-6, 0x1.624285250bb10p+3, 0x1.104f2572ae8a0p+13, -0x1.f7e3dea8d74f0p-1,
       0x1.12de50880539cp+13, 0x1.9c2927ab66b94p-4},
      {"fall to 1/85", 0x1.e66499c1495bap-5, 0x1.5a274e17b2f8dp+3, 0x1.2d2c6ebcb1428p+12, -0x1.041534e8645c8p-1,
       0x1.24f2942f31e8ep+13, 0x1.6fce38ef84661p-16},
  };
  for (const ReferenceDepth &c : cases) {
    EXPECT_NEAR(depth(c.f, c.e, c.h0, c.d, c.length) / c.reference, 1, 1e-15) << c.name;
  }
}

// Inputs at the limits of doubles: every sample stays finite, each colour channel within [0, fog colour].
TEST(FogIntegral, NoNaNOrInfinityForInputsThatAreNotNaN) {
  const double falloffs[] = {-2, -0.0, 0, 1e-320, 1e-300, 0.01, 2, 1e300, kInf};
  const double exponents[] = {-kInf, -1e300, -700, -4, -1e-300, 0, 1e-300, 1 - 1e-16, 1, 1 + 1e-16, 2, 700, 1e300, kInf};
  const Ray rays[] = {{1, 0, 0, 10},          {0.5, 0.6, 0, kInf},     {1e300, 1, 0, 1e300},
                      {1e308, 1e308, 1, 1e308}, {1, 1e300, 1e-300, 1},  {1e-7, 1e-300, 0, 1e300},
                      {5, -0.5, 2, 6},        {kInf, 1, 0, 1},         {1e308, -1, 0, 1e308},
                      {2, 1, -kInf, kInf},    {1, 0.5, 1, -kInf},      {1e-7, 1, 0, 1e-320},
                      {1e4, -1, 0, 1e4 - 1e-7}, {1, -kInf, 1, 2},      {0.25, kInf, 1, 2}};
  const Fog base{{0.8, 0.9, 1.0}, 0, 0, 0};
  for (double f : falloffs) {
    for (double e : exponents) {
      for (const Ray &ray : rays) {
        Fog fog = base;
        fog.falloff = f;
        fog.exponent = e;
        const Evaluation got = evaluate(fog, ray);
        SCOPED_TRACE(testing::Message() << "f " << f << " e " << e << " origin " << ray.originHeight << " d "
                                        << ray.directionHeight << " near " << ray.nearDistance << " far "
                                        << ray.farDistance);
        for (int c = 0; c < 3; ++c) {
          ASSERT_TRUE(std::isfinite(got.sample.opticalDepth[c])) << got.sample.opticalDepth[c];
          ASSERT_GE(got.sample.color[c], 0);
          ASSERT_LE(got.sample.color[c], fog.color[c]);
        }
      }
    }
  }
}

// Finite inputs that once gave an infinite depth or none at all. The far heights
// are taken exactly (h0 + d·L without rounding), as the integral does: there the densities of all three
// overflow any double, so each segment is opaque.
struct ExtremeCase {
  const char *name;
  double falloff, exponent;
  Ray ray;
  double opticalDepth;
};

TEST(FogIntegral, ExtremeFiniteInputsGiveAFiniteDepth) {
  const ExtremeCase cases[] = {
      // The logarithmic form's ln(h1/h0) underflows to 0 beside a density that overflows: −∞ + ∞.
      {"length of one subnormal, density past the doubles", 1e-9, 1e308, {1, 0, 0, 4.9406564584124654e-324}, 1e6},
      // The stable form's deep-fall correction (1 + δ)^(1−e) overflows after its range check.
      {"deep fall backwards, correction past the doubles", 0.99999999999999889, 1e15,
       {1.0000000000000002, 0.99999999999999889, 1e15, 0}, -1e6},
      {"deep fall, correction past the doubles", 0.79999999999999982, 105687190.29921012,
       {1789651969506483.8, -1.7896519695064825, 0, 1e15}, 1e6},
      // A finite depth past the opaque depth is handed over as it is.
      {"uniform density over a huge length", 2, 0, {1, 0.5, 0, 1e300}, 1e300},
      {"uniform density over a huge length, backwards", 2, 0, {1e300, 0.5, 1e300, 0}, -1e300},
  };
  for (const ExtremeCase &extreme : cases) {
    SCOPED_TRACE(extreme.name);
    const Evaluation got = evaluate({{1, 1, 1}, extreme.falloff, extreme.exponent, 0}, extreme.ray);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got.sample.opticalDepth[c], extreme.opticalDepth);
  }
}

// A fog colour that is not finite still gives a pixel: a NaN channel adds no light, an infinite one the
// most a double holds, weighted by the opacity like any other colour.
TEST(FogIntegral, ColourThatIsNotFiniteGivesFiniteChannels) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const Fog fog{{kInf, -kInf, kNaN}, 2, 2, 0};
  const double asUsed[3] = {kMax, -kMax, 0};
  const struct {
    const char *name;
    Ray ray;
    double opacity;  // NaN: the closed form's, as a white fog gets it
  } segments[] = {
      {"no length: opacity 0", {1, 0.3, 2, 2}, 0},
      {"far end before the near end: opacity 0", {0.5, 0.6, 4, 1}, 0},
      {"closed form", {0.5, 0.6, 0, 5}, kNaN},
      {"into the ground: the full colour", {0.5, -0.25, 1, 4}, 1},
  };
  for (const auto &segment : segments) {
    SCOPED_TRACE(segment.name);
    const Evaluation got = evaluate(fog, segment.ray);
    const double opacity =
        std::isnan(segment.opacity) ? evaluate({{1, 1, 1}, 2, 2, 0}, segment.ray).sample.color[0] : segment.opacity;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got.sample.color[c], asUsed[c] * opacity) << "channel " << c;
  }
}

// Where the density law has a limit, the depth is that limit; where it has none, there is no fog.
struct Limit {
  const char *name;
  double f, e;
  Ray ray;
  double opticalDepth;
};

TEST(FogIntegral, PhysicalLimits) {
  // Rising to infinity with e > 1 converges to h0·ρ(h0) / ((e − 1)·d).
  const double risingForever = 0.5 * std::pow(2 * 0.5, -2) / ((2 - 1) * 0.6);
  const double levelForever = 3 * std::pow(10 * 3, -3.0) / ((3 - 1) * 1e-7);
  const Limit limits[] = {
      {"infinite far distance, e > 1, converges", 2, 2, {0.5, 0.6, 0, kInf}, risingForever},
      {"infinite far distance, level ray, converges", 10, 3, {3, 0, 0, kInf}, levelForever},
      {"infinite far distance, e = 1, diverges", 2, 1, {0.5, 0.6, 0, kInf}, 1e6},
      {"infinite far distance, e < 1, diverges", 2, 0.5, {0.5, 0.6, 0, kInf}, 1e6},
      {"falloff 0, e > 0: infinite density", 0, 2, {1, 0.5, 0, 2}, 1e6},
      {"falloff 0, e < 0: no density", 0, -2, {1, 0.5, 0, 2}, 0},
      {"falloff 0, e = 0: density 1", 0, 0, {1, 0.5, 0, 2}, 2},
      {"negative falloff: undefined, no fog", -2, 2, {1, 0.5, 0, 2}, 0},
      {"NaN falloff: undefined, no fog", kNaN, 2, {1, 0.5, 0, 2}, 0},
      {"NaN exponent: undefined, no fog", 2, kNaN, {1, 0.5, 0, 2}, 0},
      {"exponent 0 over an infinite ray", 2, 0, {1, 0.5, 0, kInf}, 1e6},
      {"infinite exponent above f·h = 1: empty", 2, kInf, {1, 0.5, 0, 2}, 0},
      {"infinite exponent below f·h = 1: opaque", 2, kInf, {0.25, 0.5, 0, 2}, 1e6},
      {"infinite origin height, e > 0: empty", 2, 2, {kInf, 0.5, 0, 2}, 0},
      {"huge exponent above f·h = 1: underflows to 0", 2, 1e300, {1, 0.5, 0, 2}, 0},
      {"huge exponent below f·h = 1: opaque", 2, 1e300, {0.25, 0.5, 0, 2}, 1e6},
  };
  for (const Limit &limit : limits) {
    const Evaluation got = evaluate({{1, 1, 1}, limit.f, limit.e, 0}, limit.ray);
    EXPECT_NEAR(got.sample.opticalDepth[0], limit.opticalDepth, 1e-12 * std::fabs(limit.opticalDepth))
        << limit.name;
    EXPECT_EQ(got.result, limit.ray.nearDistance) << limit.name;
  }
}

TEST(FogIntegral, HugeCoordinatesKeepTheirDepth) {
  // Scaling all heights and lengths by k and the falloff by 1/k leaves τ/k unchanged.
  const double reference = depth(2, 2, 0.5, 0.6, 5);
  for (double k : {1e100, 1e200, 1e300}) {
    EXPECT_NEAR(depth(2 / k, 2, 0.5 * k, 0.6, 5 * k) / (reference * k), 1, 1e-12) << "k " << k;
  }
  for (double k : {1e-100, 1e-250}) {
    EXPECT_NEAR(depth(2 / k, 2, 0.5 * k, 0.6, 5 * k) / (reference * k), 1, 1e-12) << "k " << k;
  }
}

}  // namespace
