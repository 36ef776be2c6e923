// The module file under the floating-point states that hosts run in: the worked examples hold, samples
// over a grid of ordinary and extreme segments stay finite, and every call leaves the state as it found
// it. The whole test binary also runs under each state (VX_FLOATING_POINT_STATE, see
// tests/CMakeLists.txt); here the states are set by the test itself, so every run covers them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "effect/fog_integral.h"
#include "host/host_session.h"
#include "tests/floating_point_state.h"
#include "tests/host_test.h"
#include "tests/target_limits.h"
#include "tests/worked_examples.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

const FloatingPointWords kStates[] = {kHostFloatingPointState, kMinGWFloatingPointState,
                                      kFlushToZeroFloatingPointState};

TEST(FloatingPointState, SetIsWhatIsReadBack) {
  VX_SKIP_WITHOUT_FLOATING_POINT_STATE();
  const FloatingPointWords before = FloatingPointWords::ofThisThread();
  for (const FloatingPointWords &state : kStates) {
    state.restoreOnThisThread();
    EXPECT_EQ(FloatingPointWords::ofThisThread(), state);
  }
  before.restoreOnThisThread();
}

// The state the binary was asked to run in is the one each test starts in.
TEST(FloatingPointState, RequestedStateHoldsInTheTestThread) {
  const std::optional<FloatingPointWords> requested = requestedFloatingPointState();
  if (!requested) GTEST_SKIP() << "VX_FLOATING_POINT_STATE is not set";
  EXPECT_EQ(FloatingPointWords::ofThisThread(), *requested);
}

TEST(FloatingPointState, ParsesOnlyBothWords) {
  struct Case {
    const char *text;
    std::optional<FloatingPointWords> state;
  };
  const Case kCases[] = {
      {"x87=0x27F mxcsr=0x1F80", kHostFloatingPointState},
      {"mxcsr=0x9FC0 x87=0x27F", kFlushToZeroFloatingPointState},
      {"x87=895 mxcsr=8064", kMinGWFloatingPointState},
      {"x87=0x27F", std::nullopt},
      {"x87=0x27F mxcsr=0x1F81", std::nullopt}, // an exception flag is no state
      {"x87=0x27F mxcsr=0x1F80 fpu=1", std::nullopt},
      {"x87=0x27Fz mxcsr=0x1F80", std::nullopt},
      {"x87=0x10000 mxcsr=0x1F80", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &c : kCases) EXPECT_EQ(parseFloatingPointState(c.text), c.state) << '"' << c.text << '"';
}

class UnderHostStates : public testing::TestWithParam<FloatingPointWords> {
protected:
  void SetUp() override {
    VX_SKIP_WITHOUT_FLOATING_POINT_STATE();
    before_ = FloatingPointWords::ofThisThread();
    ASSERT_TRUE(session.open(VX_MODULE_FILE)) << session.error();
    ASSERT_EQ(session.activateHandler(), kHostActivateOk);
    GetParam().restoreOnThisThread();
  }
  void TearDown() override {
    before_.restoreOnThisThread();
    session.unload();
    expectNoHostViolations(session.host());
  }

  // The call left the state as the test set it.
  void expectStateKept(const char *call) {
    EXPECT_EQ(FloatingPointWords::ofThisThread(), GetParam()) << call << " changed the floating-point state";
    GetParam().restoreOnThisThread();
  }

  void setSettings(const std::array<double, 3> &color, double falloff, double exponent, double ground) {
    ParameterServices &store = session.parameters();
    store.setKey(store.findParameter("Color"), 0.0, color);
    store.setKey(store.findParameter("Falloff"), 0.0, {falloff});
    store.setKey(store.findParameter("Exponent"), 0.0, {exponent});
    store.setKey(store.findParameter("Ground Level"), 0.0, {ground});
    ASSERT_EQ(session.newTime(instance, 0, 0.0), nullptr);
    expectStateKept("newTime");
  }

  HostSession session;
  HostInstance instance = nullptr;

private:
  FloatingPointWords before_{};
};

TEST_P(UnderHostStates, WorkedExamplesHold) {
  for (const WorkedExample &example : kWorkedExamples) {
    SCOPED_TRACE(example.name);
    instance = session.create();
    expectStateKept("create");
    ASSERT_NE(instance, nullptr);
    setSettings(example.color, example.falloff, example.exponent, example.groundLevel);
    const HostSession::Evaluation got = session.evaluate(
        instance, {example.originHeight, example.directionHeight, example.nearDistance, example.farDistance});
    expectStateKept("evaluate");
    ASSERT_EQ(got.samples, 1);
    EXPECT_EQ(got.result, example.result);
    EXPECT_EQ(got.sample.startDistance, example.startDistance);
    EXPECT_EQ(got.sample.segmentLength, example.segmentLength);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got.sample.opticalDepth[c], example.opticalDepth, 5e-9 * std::max(1.0, example.opticalDepth));
      EXPECT_NEAR(got.sample.color[c], example.sampleColor[c], 5e-9);
    }
    session.destroy(instance);
    expectStateKept("destroy");
  }
}

// Settings and rays from the ordinary to the extreme, whose powers and exponentials reach the subnormal
// range that flush-to-zero and denormals-are-zero turn into zeros: every sample stays finite, with an
// opacity in [0, 1].
TEST_P(UnderHostStates, SamplesStayFinite) {
  instance = session.create();
  ASSERT_NE(instance, nullptr);
  const double kFalloffs[] = {1e-3, 0.5, 2, 1e3};
  const double kExponents[] = {0.5, 1, 2, 8, 40};
  const double kOrigins[] = {1e-7, 1e-3, 1, 1e4};
  const double kDirections[] = {-0.9, -1e-3, 0, 1e-7, 0.6};
  const double kLengths[] = {1e-6, 5, 1e5};
  int nonFinite = 0, evaluations = 0;
  for (double falloff : kFalloffs) {
    for (double exponent : kExponents) {
      setSettings({1, 0.5, 0.25}, falloff, exponent, 0);
      for (double origin : kOrigins) {
        for (double direction : kDirections) {
          for (double length : kLengths) {
            const HostSession::Evaluation got = session.evaluate(instance, {origin, direction, 0.0, length});
            ++evaluations;
            bool finite = got.samples == 1 && std::isfinite(got.sample.opticalDepth[0]);
            for (int c = 0; c < 3; ++c)
              finite = finite && std::isfinite(got.sample.color[c]) && got.sample.color[c] >= 0 &&
                       got.sample.color[c] <= (c == 0 ? 1 : c == 1 ? 0.5 : 0.25);
            if (!finite && ++nonFinite <= 5)
              ADD_FAILURE() << "falloff " << falloff << " exponent " << exponent << " origin " << origin
                            << " direction " << direction << " length " << length << ": depth "
                            << got.sample.opticalDepth[0] << " colour " << got.sample.color[0];
          }
        }
      }
      expectStateKept("evaluate");
    }
  }
  EXPECT_EQ(nonFinite, 0) << "of " << evaluations;
  session.destroy(instance);
}

// Segments whose depth once came back NaN or infinite, and a fog colour whose infinity once made the colour
// NaN: through the evaluate callback, in every state, the depth is finite (here within the opaque depth) and
// the colour is finite.
TEST_P(UnderHostStates, HardSegmentsStayBounded) {
  struct HardSegment {
    const char *name;
    std::array<double, 3> color;
    double falloff, exponent;
    HostSession::Ray ray;
  };
  const HardSegment kSegments[] = {
      {"a power that underflows over a subnormal length", {1, 1, 1}, 1e-9, 1e308, {1, 0, 0, 4.9406564584124654e-324}},
      {"a huge exponent, backwards", {1, 1, 1}, 0.99999999999999889, 1e15,
       {1.0000000000000002, 0.99999999999999889, 1e15, 0}},
      {"a deep fall from a huge origin", {1, 1, 1}, 0.79999999999999982, 105687190.29921012,
       {1789651969506483.8, -1.7896519695064825, 0, 1e15}},
      {"an infinite fog colour over no length", {HUGE_VAL, 1, 1}, 2, 2, {1, 0.5, 3, 3}},
  };
  for (const HardSegment &segment : kSegments) {
    SCOPED_TRACE(segment.name);
    instance = session.create();
    ASSERT_NE(instance, nullptr);
    setSettings(segment.color, segment.falloff, segment.exponent, 0);
    const HostSession::Evaluation got = session.evaluate(instance, segment.ray);
    expectStateKept("evaluate");
    ASSERT_EQ(got.samples, 1);
    EXPECT_LE(std::fabs(got.sample.opticalDepth[0]), kFogOpaqueDepth) << got.sample.opticalDepth[0];
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(got.sample.color[c])) << got.sample.color[c];
    session.destroy(instance);
  }
}

INSTANTIATE_TEST_SUITE_P(States, UnderHostStates, testing::ValuesIn(kStates),
                         [](const testing::TestParamInfo<FloatingPointWords> &info) {
                           char name[32];
                           std::snprintf(name, sizeof name, "x87_%X_mxcsr_%X",
                                         static_cast<unsigned>(info.param.x87ControlWord),
                                         static_cast<unsigned>(info.param.mxcsr));
                           return std::string(name);
                         });

} // namespace
