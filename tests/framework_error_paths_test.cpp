// Paths of the framework and the fog's integral that the module's own calls seldom take: host records
// without a function, holders handed no default or no name, a chunk table copied from an incomplete one,
// and the integral's limits computed in a host's other floating-point state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include "effect/fog_integral.h"
#include "effect/math/fog_math.h"
#include "framework/animated_parameter.h"
#include "framework/chunk.h"
#include "records/floating_point_state.h"
#include "tests/double_bits.h"
#include "tests/fog_host.h"
#include "tests/recording_chunk.h"

namespace {

using Lines = std::vector<std::string>;

// ---- host records without a function ----

struct HostFault {};

// A parameter record of the test's own, which notes every call it receives.
struct NotingParameters {
  static inline Lines calls;
  static inline int handle = 0;
  static HostParamHandle create(std::int32_t, std::int32_t) {
    calls.push_back("create");
    return &handle;
  }
  static std::int32_t setValue(HostParamHandle, const double *) {
    calls.push_back("setValue");
    return 1;
  }
  static std::int32_t throwingSetValue(HostParamHandle, const double *) {
    calls.push_back("setValue throws");
    throw HostFault();
  }
  static std::int32_t setup(HostParamHandle, const char *, HostEnvGroupHandle, const void *, const void *,
                            const char *, const void *) {
    calls.push_back("setup");
    return 1;
  }
  static HostVParmFuncs withoutDestroy(bool setValueThrows) {
    HostVParmFuncs funcs{};
    funcs.create = create;
    funcs.setValue = setValueThrows ? throwingSetValue : setValue;
    funcs.setup = setup;
    return funcs;
  }
};

const double kHalf[1] = {0.5};

// A record without destroy: the holder gives nothing back through null, neither at its end nor when the
// host's setValue throws in its constructor.
TEST(HostRecordsWithoutAFunction, AParameterRecordWithoutDestroyIsNeverCalledThroughNull) {
  for (const bool setValueThrows : {false, true}) {
    SCOPED_TRACE(setValueThrows ? "setValue throws" : "the parameter lives");
    FogHost fog;
    HostVParmFuncs funcs = NotingParameters::withoutDestroy(setValueThrows);
    fog.host.provide("LWVParmFuncs 2", &funcs);
    fog.acquire();
    NotingParameters::calls.clear();
    if (setValueThrows) {
      EXPECT_THROW(LWPVParam(kHostParamFloat, kHostParamEnvelope, kHalf, "Depth", nullptr), HostFault);
      EXPECT_EQ(NotingParameters::calls, (Lines{"create", "setValue throws"}));
    } else {
      { LWPVParam parameter(kHostParamFloat, kHostParamEnvelope, kHalf, "Depth", nullptr); }
      EXPECT_EQ(NotingParameters::calls, (Lines{"create", "setValue", "setup"}));
    }
  }
}

int groupHandle = 0;
HostEnvGroupHandle createGroup(HostEnvGroupHandle, const char *) { return &groupHandle; }

TEST(HostRecordsWithoutAFunction, AGroupRecordWithoutDestroyGroupIsNeverCalledThroughNull) {
  FogHost fog;
  HostEnvelopeFuncs envelopes{};
  envelopes.createGroup = createGroup;
  fog.host.provide("Animation Envelopes", &envelopes);
  fog.acquire();
  LWPEnvGroup group("Mist");
  EXPECT_EQ(group.handle, &groupHandle);
}  // the destructor finds no destroyGroup and calls nothing

// Load and save records without the integer functions: the parameter keeps its value, nothing is
// written, and none of the record's other functions (all null here) is called.
TEST(HostRecordsWithoutAFunction, ChunkRecordsWithoutIntegerFunctionsLeaveTheParameterAlone) {
  FogHost fog;
  fog.acquire();
  LWPVParam parameter(kHostParamFloat, kHostParamEnvelope, kHalf, "Depth", nullptr);
  fog.parameters.clearJournal();
  const HostLoadRecord load{};
  const HostSaveRecord save{};
  LWPVParmChunk chunk = parameter.makeChunk();
  chunk.load(&load);
  chunk.save(&save);
  EXPECT_EQ(fog.parameters.journal(), Lines{});
  double value[1] = {0.0};
  parameter.getValue(0.0, value);
  EXPECT_EQ(value[0], 0.5);
}

// ---- holders handed no default or no name ----

TEST(LWPVParamArguments, NoDefaultSetsNoValueAndNoNameGivesTheEmptyName) {
  FogHost fog;
  fog.acquire();
  {
    LWPVParam parameter(kHostParamFloat, kHostParamEnvelope, nullptr, nullptr, nullptr);
    EXPECT_NE(parameter.handle, nullptr);
  }
  EXPECT_EQ(fog.parameters.journal(), (Lines{"LWVParmFuncs 2 create 16 -1",
                                             "LWVParmFuncs 2 setup #1 \"\" null null null \"\" null",
                                             "LWVParmFuncs 2 destroy #1"}));
}

// ---- chunk tables ----

TEST(LWPChunkArguments, ANullTagIsTheEmptyTagOfId0) {
  LWPChunk chunk(nullptr, nullptr);
  EXPECT_STREQ(chunk.ident.tag, "");
  EXPECT_EQ(chunk.ident.id, 0u);
}

void *refuseStorage(std::size_t) noexcept { return nullptr; }

// A copy from a table whose registration failed copies what both hold and says it is incomplete, as a
// copy into such a table does: whether the other table has the handler the source lacks or not.
TEST(LWPChunkTableCopy, ACopyFromAnIncompleteTableReportsTheFailure) {
  for (const bool targetHasTheFifth : {true, false}) {
    SCOPED_TRACE(targetHasTheFifth ? "target of five handlers" : "target of the four the source has");
    Lines log;
    std::vector<RecordedSlot> to(5, RecordedSlot{"to", 1, &log});
    std::vector<RecordedSlot> from(5, RecordedSlot{"from", 2, &log});
    const char *const tags[5] = {"ALPH", "BETA", "COLR", "GRND", "FIFT"};
    LWPChunkTable target, source;
    for (std::size_t i = 0; i < 4; ++i) {
      target.addChunk(tags[i], RecordingChunk("", &to[i]));
      source.addChunk(tags[i], RecordingChunk("", &from[i]));
    }
    const LWPStorageSource previous = setChunkStorageSource(refuseStorage); // the fifth needs the ring to grow
    source.addChunk(tags[4], RecordingChunk("", &from[4]));
    setChunkStorageSource(previous);
    if (targetHasTheFifth) target.addChunk(tags[4], RecordingChunk("", &to[4]));
    ASSERT_NE(source.registrationError(), nullptr);
    ASSERT_EQ(target.registrationError(), nullptr);

    EXPECT_STREQ(target.copyChunks(source), "ERROR: Plugin could not copy data!");
    EXPECT_EQ(to[0].value, 2);
    EXPECT_EQ(to[3].value, 2);
    EXPECT_EQ(to[4].value, 1) << "the handler the source lacks keeps its value";
  }
}

// ---- the floating-point words ----

TEST(FloatingPointWords, EqualOnlyWhenBothWordsAre) {
  struct Case {
    FloatingPointWords a, b;
    bool equal;
  };
  const Case cases[] = {
      {{0x037F, 0x1F80}, {0x037F, 0x1F80}, true},
      {{0x037F, 0x1F80}, {0x027F, 0x1F80}, false},
      {{0x037F, 0x1F80}, {0x037F, 0x9FC0}, false},
      {{0x037F, 0x1F80}, {0x027F, 0x9FC0}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << std::hex << c.b.x87ControlWord << ' ' << c.b.mxcsr;
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

// ---- the math's special values ----

// (−1)^y for an even integer y past 2^63 is 1, as the C library has it.
TEST(FogMathSpecialValues, MinusOneToAHugeEvenPowerIsOne) {
  for (const double y : {0x1p63, -0x1p63, 0x1p64, 0x1p1000}) {
    EXPECT_EQ(bitsOf(fogmath::pow(-1.0, y)), bitsOf(1.0)) << y;
    EXPECT_EQ(bitsOf(fogmath::pow(-1.0, y)), bitsOf(std::pow(-1.0, y))) << y;
  }
}

// ---- the integral in a host's other floating-point state ----

// WebAssembly has one floating-point state and no MXCSR to set: there is no other state to compare with.
#ifndef __EMSCRIPTEN__

void noteSample(void *context, HostVolumeSample *sample) { *static_cast<HostVolumeSample *>(context) = *sample; }

// The sample and result of one segment, computed with MXCSR set to mxcsr around the call.
struct Integration {
  double result;
  HostVolumeSample sample;
};
Integration integrateUnder(unsigned mxcsr, double f, double e, double originHeight, double directionHeight,
                           double nearDistance, double farDistance) {
  Integration out{};
  HostVolumeAccess access{};
  access.rayFlags = kHostRayEvaluate;
  access.originHeight = originHeight;
  access.directionHeight = directionHeight;
  access.nearDistance = nearDistance;
  access.farDistance = farDistance;
  access.hostContext = &out.sample;
  access.sampleSink = noteSample;
  const double color[3] = {0.25, 0.5, 1.0};
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(mxcsr);
  out.result = integrateFog(color, f, e, 0.0, access);
  _mm_setcsr(saved);
  return out;
}

// A host that renders with flush-to-zero and denormals-are-zero gets the same bits as one in the default
// state, on every road through the integral: the ordinary forms, each input that sends a segment to the
// limits instead, and a depth that only the default state keeps.
TEST(FogIntegralInAnotherState, EveryRoadGivesTheBitsOfTheDefaultState) {
  struct Road {
    const char *name;
    double f, e, originHeight, directionHeight, nearDistance, farDistance;
  };
  const double huge = 0x1p400, steep = 0x1p70;
  const Road roads[] = {
      {"ordinary, first form", 2, 2, 1, 0.5, 0, 4},
      {"ordinary, stable form", 2, 1.0000001, 1, 0.001, 0, 1},
      {"deep fall, stable form", 1, 1000, 10, -9, 0, 1},
      {"no falloff", 0, 2, 1, 0.5, 0, 4},
      {"falloff past the forms' range", huge, 2, 1, 0.5, 0, 4},
      {"exponent 0", 2, 0, 1, 0.5, 0, 4},
      {"exponent past the forms' range", 2, 0x1p70, 1, 0.5, 0, 4},
      {"height past the forms' range", 2, 2, huge, 0.5, 0, 4},
      {"slope past the forms' range", 2, 2, 1, steep, 0, 4},
      {"no length", 2, 2, 1, 0.5, 3, 3},
      {"densities out of range", 0x1p-200, 5, 1, 0.5, 0, 4},
      // About 4e-320: a subnormal depth, which flush-to-zero arithmetic would make 0.
      {"a depth under the normal range", 1, 2, 1e160, 0.5, 0, 4},
  };
  for (const Road &road : roads) {
    SCOPED_TRACE(road.name);
    const Integration plain = integrateUnder(kMxcsrDefault, road.f, road.e, road.originHeight,
                                             road.directionHeight, road.nearDistance, road.farDistance);
    const Integration other =
        integrateUnder(kMxcsrDefault | kMxcsrFlushToZero | kMxcsrDenormalsAreZero, road.f, road.e,
                       road.originHeight, road.directionHeight, road.nearDistance, road.farDistance);
    EXPECT_EQ(bitsOf(other.result), bitsOf(plain.result));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bitsOf(other.sample.opticalDepth[i]), bitsOf(plain.sample.opticalDepth[i])) << i;
      EXPECT_EQ(bitsOf(other.sample.color[i]), bitsOf(plain.sample.color[i])) << i;
    }
    EXPECT_EQ(bitsOf(other.sample.segmentLength), bitsOf(plain.sample.segmentLength));
    // The depth of the segment by itself is the one the sample carries.
    HostVolumeAccess access{};
    access.originHeight = road.originHeight;
    access.directionHeight = road.directionHeight;
    access.nearDistance = road.nearDistance;
    access.farDistance = road.farDistance;
    const FogSegment segment = fogSegment(0.0, access);
    ASSERT_TRUE(fogClosedFormApplies(segment));
    // fogOpticalDepth computes in the state it finds: the default one, whatever the test runs under.
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(kMxcsrDefault);
    const double depth = fogOpticalDepth(road.f, road.e, segment);
    _mm_setcsr(saved);
    EXPECT_EQ(bitsOf(depth), bitsOf(plain.sample.opticalDepth[0]));
  }
}

#endif

}  // namespace
