// The module file in a host that unmasks x87 exceptions (Delphi-style runtimes run at 0x1332; debugging
// setups unmask one exception): for inputs that are normal numbers or zero, no evaluation traps, its
// samples have the bits they have with every exception masked, and it leaves the control word as it found
// it with no exception pending for the host's next x87 instruction. On the 32-bit targets a double that a
// function returns travels through the x87 stack, where a subnormal one raises underflow or a denormal
// operand; on x86-64 doubles never meet the x87 unit, and the test checks the same on a path without it.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "tests/floating_point_state.h"
#include "tests/floating_point_traps.h"
#include "tests/evaluation_bits.h"
#include "tests/host_test.h"
#include "tests/seeded_digest.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

struct Settings {
  ParameterValue color;
  double falloff, exponent, groundLevel;
};

struct Case {
  Settings settings;
  HostSession::Ray ray;
};

// Normal magnitudes from the smallest to the largest, and zero.
constexpr double kTiny = DBL_MIN, kHuge = DBL_MAX;

std::vector<Case> cases() {
  std::vector<Case> all;
  // The settings that trapped in averageDecay's rare path under unmasked underflow, then ordinary to extreme ones.
  const Settings kSettings[] = {
      {{1, 0.5, 0.25}, 1, 1.0000000000000011, 1e-300},
      {{1, 0.5, 0.25}, 1, 1.0000000000000011, 0},
      {{1, 0.5, 0.25}, 0.5, 1.5, -0.5},
      {{1, 0.5, 0.25}, 1e-3, 40, 0},
      {{1, 0.5, 0.25}, 1e300, 1e-300, 1e300},
      {{1, 0.5, 0.25}, kTiny, 1e300, -1e300},
      {{kHuge, 0, 1e-300}, kHuge, -2, 0},
      {{1, 1, 1}, 0, 1, 0},
      {{1, 1, 1}, 2, 0, 0},
      {{1, 1, 1}, 1e-300, kTiny, kTiny},
  };
  const double kOrigins[] = {0, 1e-300, 1, 1e300, -1e300};
  const double kDirections[] = {-1, -1e-300, 0, 1e-300, 0.6, 1};
  const double kSpans[][2] = {{0, 1e-300}, {0, 5}, {1e-300, 1e300}, {0, kHuge}, {3, 1}};
  for (const Settings &settings : kSettings)
    for (double origin : kOrigins)
      for (double direction : kDirections)
        for (const auto &span : kSpans) all.push_back({settings, {origin, direction, span[0], span[1]}});
  // And seeded ones over the whole range: a zero now and then, else any sign and exponent.
  SplitMix64 random(19);
  const auto any = [&random] {
    const std::uint64_t bits = random.next();
    if (bits % 8 == 0) return 0.0;
    const double magnitude = std::ldexp(1 + random.unit(), int(random.next() % 2046) - 1022);
    return bits & 16 ? -magnitude : magnitude;
  };
  for (int i = 0; i < 10000; ++i) {
    const Settings settings{{any(), any(), any()}, any(), any(), any()};
    all.push_back({settings, {any(), any(), any(), any()}});
  }
  return all;
}

// The words of the states under test, with MXCSR's default: each alone unmasks what a host unmasks.
const std::uint16_t kControlWords[] = {
    0x27F,  // all masked, 53-bit precision: the usual Windows host
    0x1332, // invalid, zero divide and overflow unmasked, 64-bit precision: a Delphi-style runtime
    0x27E,  // invalid operation
    0x27B,  // division by zero
    0x277,  // overflow
    0x26F,  // underflow
    0x27D,  // denormal operand
};
constexpr std::uint16_t kEveryExceptionMasked = 0x27F;

std::string describe(const Case &c) {
  char text[400];
  std::snprintf(text, sizeof text,
                "colour %a %a %a falloff %a exponent %a ground %a, ray origin %a direction %a near %a far %a",
                c.settings.color[0], c.settings.color[1], c.settings.color[2], c.settings.falloff,
                c.settings.exponent, c.settings.groundLevel, c.ray.originHeight, c.ray.directionHeight,
                c.ray.nearDistance, c.ray.farDistance);
  return text;
}

class UnmaskedExceptions : public testing::Test {
protected:
  void SetUp() override {
    saved_ = FloatingPointWords::ofThisThread();
    ASSERT_TRUE(session.open(VX_MODULE_FILE)) << session.error();
    ASSERT_EQ(session.activateHandler(), kHostActivateOk);
    instance = session.create();
    ASSERT_NE(instance, nullptr);
  }
  void TearDown() override {
    saved_.restoreOnThisThread();
    if (instance) session.destroy(instance);
    session.unload();
    expectNoHostViolations(session.host());
  }

  void use(const Settings &settings) {
    ParameterServices &store = session.parameters();
    store.setKey(store.findParameter("Color"), 0.0, settings.color);
    store.setKey(store.findParameter("Falloff"), 0.0, {settings.falloff});
    store.setKey(store.findParameter("Exponent"), 0.0, {settings.exponent});
    store.setKey(store.findParameter("Ground Level"), 0.0, {settings.groundLevel});
    ASSERT_EQ(session.newTime(instance, 0, 0.0), nullptr);
  }

  // One evaluation in the state of controlWord, with the x87 status word clear before it. The session
  // checks the control word and the exceptions pending after it.
  HostSession::Evaluation evaluateUnder(std::uint16_t controlWord, const HostSession::Ray &ray) {
    clearX87Exceptions();
    FloatingPointWords{controlWord, kMxcsrDefault}.restoreOnThisThread();
    const HostSession::Evaluation evaluation = session.evaluate(instance, ray, kHostRayEvaluate);
    saved_.restoreOnThisThread();
    clearX87Exceptions();
    return evaluation;
  }

  HostSession session{false};
  HostInstance instance = nullptr;

private:
  FloatingPointWords saved_{};
};

TEST_F(UnmaskedExceptions, NoTrapSameBitsStateKept) {
  const std::vector<Case> all = cases();
  FloatingPointTrapCounter traps;
  for (std::uint16_t controlWord : kControlWords) {
    int failures = 0;
    const Settings *current = nullptr;
    for (const Case &c : all) {
      if (!current || std::memcmp(current, &c.settings, sizeof c.settings) != 0) {
        use(c.settings);
        current = &c.settings;
      }
      const HostSession::Evaluation masked = evaluateUnder(kEveryExceptionMasked, c.ray);
      ASSERT_EQ(traps.take(), 0) << "a trap with every exception masked: " << describe(c);
      const HostSession::Evaluation got = evaluateUnder(controlWord, c.ray);
      const int trapped = traps.take();
      // A trap also leaves the control word with every exception masked, which the session reports.
      const std::vector<std::string> violations = session.host().takeViolations();
      const bool sound = trapped == 0 && sameBits(got, masked) && violations.empty();
      if (!sound && ++failures <= 5)
        ADD_FAILURE() << std::hex << "control word 0x" << controlWord << std::dec << ": " << trapped << " traps, "
                      << (sameBits(got, masked) ? "the same" : "other") << " bits, "
                      << (violations.empty() ? "no violation" : violations.front()) << ": " << describe(c);
    }
    EXPECT_EQ(failures, 0) << std::hex << "control word 0x" << controlWord << std::dec << ", of " << all.size()
                           << " evaluations";
  }
}

} // namespace
