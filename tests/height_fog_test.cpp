// The fog effect against the stand-in host: what a new instance asks of the host and saves, animated
// values through save, file and load and through copy, evaluation at the current time, and what is left
// when the host's services or functions are missing or throw.

#include "effect/height_fog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effect/fog_integral.h"
#include "framework/chunk.h"
#include "host/block_records.h"
#include "host/block_tree.h"
#include "tests/allocation/counting_allocator.h"
#include "tests/double_bits.h"
#include "tests/fog_host.h"
#include "tests/instance_construction.h"

namespace {

using Lines = std::vector<std::string>;

// ---- golden data ----

// A new instance's construction, as the host journals it.
const Lines kConstruction = instanceConstruction();
// The reverse of construction: the group is made first and given back last, after the four
// parameters that were set up in it. Handles #1 to #4 are falloff, exponent, color and
// groundLevel.
const Lines kDestruction = {
    "LWVParmFuncs 2 destroy #4",
    "LWVParmFuncs 2 destroy #3",
    "LWVParmFuncs 2 destroy #2",
    "LWVParmFuncs 2 destroy #1",
    "Animation Envelopes destroyGroup group#1",
};

// Without the group functions of "Animation Envelopes": no group, and no "Channel Info 2".
const Lines kConstructionWithoutGroup = instanceConstruction(1, 0);
// A group that was never made must not be given back, so the list ends with the parameters.
const Lines kDestructionWithoutGroup = {
    "LWVParmFuncs 2 destroy #4",
    "LWVParmFuncs 2 destroy #3",
    "LWVParmFuncs 2 destroy #2",
    "LWVParmFuncs 2 destroy #1",
};

// Without the text function of "Channel Info 2": the group, named into with the empty text.
const Lines kConstructionWithoutGroupText = instanceConstruction(1, 1, false);

// A new instance saved in kHostPlugMode before any edit. After each "VPRM" id comes the host's encoding:
// version 1, data type, envelope code, the value as two words per double (high word first), no keys.
const Lines kFreshSave = {
    "block \"PLUG\" 0x504C5547",
    "  block \"ALPH\" 0x414C5048",
    "    int32 1448104525", // "VPRM"
    "    int32 1",
    "    int32 16",
    "    int32 -1",
    "    int32 1073741824", // 2.0 = 0x40000000 00000000
    "    int32 0",
    "    int32 0",
    "  block \"BETA\" 0x42455441",
    "    int32 1448104525",
    "    int32 1",
    "    int32 16",
    "    int32 -1",
    "    int32 1073741824", // 2.0
    "    int32 0",
    "    int32 0",
    "  block \"COLR\" 0x434F4C52",
    "    int32 1448104525",
    "    int32 1",
    "    int32 81",
    "    int32 -1",
    "    int32 1072693248", // 1.0 = 0x3FF00000 00000000, three times
    "    int32 0",
    "    int32 1072693248",
    "    int32 0",
    "    int32 1072693248",
    "    int32 0",
    "    int32 0",
    "  block \"GRND\" 0x47524E44",
    "    int32 1448104525",
    "    int32 1",
    "    int32 16",
    "    int32 -1",
    "    int32 0", // 0.0
    "    int32 0",
    "    int32 0",
};

// Several keys on each parameter, with values that no decimal text carries exactly.
struct Animation {
  const char *name;
  // A pointer to member, so that one table can drive whichever instance a test names: the source,
  // the loaded one or the copy.
  LWPVParam HeightFog::*member;
  std::vector<ParameterKey> keys;
};
// One entry for each parameter. The values are ones that a detour through text or a narrower type
// would change: -0.0, the next double after 1, and 5e-324, the smallest positive double. They are
// compared as bits, because == takes -0.0 and 0.0 for equal.
const Animation kAnimations[] = {
    {"falloff", &HeightFog::falloff, {{0.0, {0.1}}, {1.0 / 3.0, {0.7}}, {2.0, {1e-300}}, {4.5, {123456.789}}}},
    {"exponent", &HeightFog::exponent, {{-1.0, {-0.0}}, {0.25, {1.0 + 0x1p-52}}, {3.0, {2.5}}}},
    {"color", &HeightFog::color,
     {{0.0, {0.1, 0.2, 0.3}}, {1.5, {1.0 / 3.0, 2.0 / 3.0, 5e-324}}, {7.0, {0.0, 1.0, -0.5}}}},
    {"groundLevel", &HeightFog::groundLevel, {{0.0, {-2.75}}, {0.1, {0.3}}, {9.0, {1e10}}}},
};

// Keys whose blends are exact, and the values at two times: between keys, and after the last.
const Animation kEvaluationKeys[] = {
    {"falloff", &HeightFog::falloff, {{0.0, {0.5}}, {2.0, {1.5}}}},
    {"exponent", &HeightFog::exponent, {{0.0, {1.25}}, {2.0, {3.25}}}},
    {"color", &HeightFog::color, {{0.0, {0.25, 0.5, 0.75}}, {2.0, {1.0, 0.25, 0.5}}}},
    {"groundLevel", &HeightFog::groundLevel, {{0.0, {-1.0}}, {2.0, {3.0}}}},
};
struct Moment {
  double time;
  // Has to match the journal's own number format, because it is pasted into the expected getValue
  // lines.
  const char *timeText; // as the host journals it
  double color[3];
  double falloff;
  double exponent;
  double groundLevel;
};
// Time 1 lies halfway between the keys at 0 and 2, so falloff is (0.5 + 1.5) / 2 = 1.0 and the
// first color channel (0.25 + 1.0) / 2 = 0.625. Time 2.5 is past the last key, whose values hold
// unchanged.
const Moment kMoments[] = {
    {1.0, "1", {0.625, 0.375, 0.625}, 1.0, 2.25, 1.0},
    {2.5, "2.5", {1.0, 0.25, 0.5}, 1.5, 3.25, 3.0},
};

// ---- helpers ----

void animate(ParameterServices &parameters, HeightFog &fog, const Animation (&animations)[4]) {
  for (const Animation &animation : animations)
    for (const ParameterKey &key : animation.keys) parameters.setKey((fog.*animation.member).handle, key.time, key.value);
}

// Everything the host keeps of a parameter's value, as bits: codes, held value, keys.
std::vector<std::uint64_t> storedBits(const ParameterServices &parameters, const LWPVParam &parameter) {
  // A handle the host does not know gives an empty list. Two empty lists compare equal, so a
  // comparison alone does not prove that anything was stored.
  const ParameterServices::Parameter *stored = parameters.parameter(parameter.handle);
  if (stored == nullptr) return {};
  std::vector<std::uint64_t> bits = {static_cast<std::uint64_t>(stored->dataType),
                                     static_cast<std::uint64_t>(stored->envType)};
  for (double channel : stored->envelope.held()) bits.push_back(bitsOf(channel));
  for (const ParameterKey &key : stored->envelope.keys()) {
    bits.push_back(bitsOf(key.time));
    for (double channel : key.value) bits.push_back(bitsOf(channel));
  }
  return bits;
}

// The count tells one delivered sample from none or several, which the sample alone cannot show,
// since a later one overwrites it.
struct SampleCapture {
  HostVolumeSample sample;
  int count;
};

// The record is copied, so the capture can be read after the evaluation has returned. The context
// is the hostContext that segmentInto sets.
void captureSample(void *context, HostVolumeSample *sample) {
  auto *capture = static_cast<SampleCapture *>(context);
  capture->sample = *sample;
  ++capture->count;
}

// A segment from 1 to 4 along a ray rising from height 5: above the ground in every case here.
HostVolumeAccess segmentInto(SampleCapture &capture) {
  // The access keeps a pointer to the capture, which therefore has to outlive each evaluation made
  // with it. Along the segment the height runs from 5 + 0.3 * 1 = 5.3 to 5 + 0.3 * 4 = 6.2, while
  // the highest ground level evaluated here is 3.
  HostVolumeAccess access{};
  access.hostContext = &capture;
  access.rayFlags = kHostRayEvaluate;
  access.originHeight = 5.0;
  access.directionHeight = 0.3;
  access.nearDistance = 1.0;
  access.farDistance = 4.0;
  access.sampleSink = captureSample;
  return access;
}

// A sample's doubles as bits, in the order of the record.
std::vector<std::uint64_t> sampleBits(const HostVolumeSample &sample) {
  std::vector<std::uint64_t> bits = {bitsOf(sample.startDistance), bitsOf(sample.segmentLength)};
  for (double depth : sample.opticalDepth) bits.push_back(bitsOf(depth));
  for (double channel : sample.color) bits.push_back(bitsOf(channel));
  return bits;
}

// What integrateFog itself hands over and answers for these values.
struct Integrated {
  double result;
  std::vector<std::uint64_t> sample;
};
// Expected values come from calling integrateFog directly on the same segment. The tests that use
// this therefore check which values the effect passes on and what it hands back, not whether the
// integral itself is right.
Integrated integrated(const double color[3], double falloff, double exponent, double groundLevel) {
  SampleCapture capture{};
  const HostVolumeAccess access = segmentInto(capture);
  const double result = integrateFog(color, falloff, exponent, groundLevel, access);
  return {result, sampleBits(capture.sample)};
}

// The color a new instance saves, as in the "COLR" block of kFreshSave. The tests without usable
// host values pair it with falloff 2, exponent 2 and ground level 0.
const double kDefaultColor[3] = {1.0, 1.0, 1.0};

// ---- a new instance ----

// The texts and the flag word themselves are in the module file's golden journal.
TEST(HeightFog, NamesItselfWithTheOneServerNameAtOneAddress) {
  FogHost fog;
  fog.acquire();
  HeightFog first(nullptr);
  HeightFog second(nullptr);
  // EXPECT_EQ on two char pointers compares addresses, so an equal text stored elsewhere would
  // fail here. describe() is held only to the same text, by EXPECT_STREQ.
  EXPECT_EQ(first.serverName(), kServerName);
  EXPECT_EQ(second.serverName(), kServerName) << "one text at one address";
  EXPECT_STREQ(first.describe(), kServerName);
  EXPECT_EQ(first.constructionError(), nullptr);
}

struct HostArrangement {
  const char *name;
  bool groupFunctions;     // "Animation Envelopes" answers a record with them, or one without
  bool groupTextFunction;  // the same for "Channel Info 2"
  const Lines *construction;
  const Lines *destruction;
};
// Without a group its text is not asked for either, so the second row needs no separate case for
// the text function. In the third row the group still exists and is destroyed, hence the full
// destruction list.
const HostArrangement kArrangements[] = {
    {"every service", true, true, &kConstruction, &kDestruction},
    {"no group functions", false, true, &kConstructionWithoutGroup, &kDestructionWithoutGroup},
    {"no group text function", true, false, &kConstructionWithoutGroupText, &kDestruction},
};

TEST(HeightFog, ConstructionAndDestructionCallTheHostInTheirOrders) {
  for (const HostArrangement &arrangement : kArrangements) {
    SCOPED_TRACE(arrangement.name);
    FogHost fog;
    HostEnvelopeFuncs noGroupFunctions{};
    HostChannelFuncs noGroupText{};
    // The reduced records have to be in place before acquire(), which is when the module takes its
    // services from the host. They are zeroed, so each function pointer in them is null.
    if (!arrangement.groupFunctions) fog.host.provide("Animation Envelopes", &noGroupFunctions);
    if (!arrangement.groupTextFunction) fog.host.provide("Channel Info 2", &noGroupText);
    fog.acquire();
    {
      // The inner scope ends the instance while the host is still there to journal it. Clearing
      // the journal just before leaves the destruction calls alone in it.
      HeightFog instance(nullptr);
      EXPECT_EQ(fog.parameters.journal(), *arrangement.construction);
      EXPECT_EQ(instance.envelopeGroup.handle != nullptr, arrangement.groupFunctions);
      fog.parameters.clearJournal();
    }
    EXPECT_EQ(fog.parameters.journal(), *arrangement.destruction);
    EXPECT_EQ(fog.parameters.liveParameters(), 0u);
    EXPECT_EQ(fog.parameters.liveGroups(), 0u);
  }
}

TEST(HeightFog, NewInstanceSavesItsFourDefaultsInOrder) {
  FogHost fog;
  fog.acquire();
  HeightFog instance(nullptr);
  BlockTree tree;
  BlockWriter writer(tree, kHostPlugMode);
  EXPECT_EQ(instance.save(writer.record()), nullptr);
  writer.finish();
  EXPECT_EQ(writer.violations, Lines{});
  EXPECT_EQ(outlineBlockTree(tree), kFreshSave);
}

// ---- animated values ----

TEST(HeightFog, AnimatedValuesSurviveSaveAndLoadBitForBitInBothModes) {
  // In kHostPlugMode the chunks lie inside a "PLUG" block, in mode 0 at the top level. The reader
  // must be given the mode the tree was written in.
  const std::int32_t modes[] = {kHostPlugMode, 0};
  for (const std::int32_t mode : modes) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    FogHost fog;
    fog.acquire();
    HeightFog source(nullptr);
    animate(fog.parameters, source, kAnimations);

    BlockTree saved;
    BlockWriter writer(saved, mode);
    EXPECT_EQ(source.save(writer.record()), nullptr);
    writer.finish();
    EXPECT_EQ(writer.violations, Lines{});

    // Loading goes into a second instance with parameters of its own in the same host, so the
    // source's stored bits remain available for comparison.
    HeightFog loaded(nullptr);
    BlockReader reader(saved, mode);
    EXPECT_EQ(loaded.load(reader.record()), nullptr);
    reader.finish();
    EXPECT_EQ(reader.violations, Lines{});
    for (const Animation &animation : kAnimations) {
      const std::vector<std::uint64_t> original = storedBits(fog.parameters, source.*animation.member);
      // Two codes and three held channels make 5, and each key adds its time and three channels,
      // also for parameters with one value: falloff with 4 keys gives 5 + 16 = 21. The size check
      // keeps a lost key, or two empty lists, from passing as equal.
      EXPECT_EQ(original.size(), 5 + 4 * animation.keys.size()) << animation.name << ": every key was set";
      EXPECT_EQ(storedBits(fog.parameters, loaded.*animation.member), original) << animation.name;
    }
  }
}

TEST(HeightFog, CopyTakesEveryAnimatedValueIntoItsOwnParameters) {
  FogHost fog;
  fog.acquire();
  HeightFog source(nullptr);
  animate(fog.parameters, source, kAnimations);
  HeightFog copy(nullptr);
  // Both constructions and the keys are already done, so what the journal holds afterwards comes
  // from copy() alone.
  fog.parameters.clearJournal();

  EXPECT_EQ(copy.copy(&source), nullptr);
  // The target's handle comes first, then the source's. The source was built first and holds #1 to
  // #4, the copy #5 to #8.
  const Lines expected = {
      "LWVParmFuncs 2 copy #5 #1",
      "LWVParmFuncs 2 copy #6 #2",
      "LWVParmFuncs 2 copy #7 #3",
      "LWVParmFuncs 2 copy #8 #4",
  };
  EXPECT_EQ(fog.parameters.journal(), expected);
  for (const Animation &animation : kAnimations) {
    const LWPVParam &copied = copy.*animation.member;
    EXPECT_EQ(storedBits(fog.parameters, copied), storedBits(fog.parameters, source.*animation.member))
        << animation.name;
    // Only values travel: the copied parameter must stay in the group of its own instance. Sharing
    // the source's group would tie it to a group that the source destroys.
    EXPECT_EQ(fog.parameters.parameter(copied.handle)->group, copy.envelopeGroup.handle) << animation.name;
  }
}

// A saved "PLUG" block whose "ALPH" chunk opens with firstWords, then a falloff of 7.5; its "BETA" chunk
// is sound and holds an exponent of 9.0.
BlockTree savedWithFalloffOpening(const std::vector<std::int32_t> &firstWords) {
  // The fourth and fifth words are the double, high word first: 7.5 is 1.875 * 2^2, which gives
  // 0x401E0000 and 0, and 9.0 below is 1.125 * 2^3, which gives 0x40220000 and 0.
  const std::vector<std::int32_t> falloff75 = {1, 16, -1, 0x401E0000, 0, 0};
  const std::vector<std::int32_t> exponent9 = {0x5650524D, 1, 16, -1, 0x40220000, 0, 0};
  BlockTree tree;
  const std::size_t plug = tree.addBlock(BlockTree::kTop, tagFromName("PLUG"), "PLUG");
  const std::size_t alph = tree.addBlock(plug, tagFromName("ALPH"), "ALPH");
  for (std::int32_t word : firstWords) tree.addInt32(alph, word);
  // With no first words the chunk stays wholly empty. Adding the falloff anyway would make its
  // version word, 1, the opening integer, which is a different case from having nothing to read.
  if (!firstWords.empty())
    for (std::int32_t word : falloff75) tree.addInt32(alph, word);
  const std::size_t beta = tree.addBlock(plug, tagFromName("BETA"), "BETA");
  for (std::int32_t word : exponent9) tree.addInt32(beta, word);
  return tree;
}

TEST(HeightFog, ChunkThatDoesNotOpenWithVprmLeavesItsParameterAsItWas) {
  struct Case {
    const char *name;
    std::vector<std::int32_t> firstWords;
    double falloffAfter;
    Lines hostLoads;
  };
  const Lines bothLoaded = {"LWVParmFuncs 2 load #1 ptr", "LWVParmFuncs 2 load #2 ptr"};
  const Lines betaLoaded = {"LWVParmFuncs 2 load #2 ptr"};
  // 0x5650524D is "VPRM" with its first letter in the high byte, the 1448104525 of kFreshSave. The
  // others miss it by one letter, by byte order, by being zero or by being absent; none of them
  // may reach the host's load for #1.
  const Case cases[] = {
      {"\"VPRM\" loads", {0x5650524D}, 7.5, bothLoaded},
      {"\"VPRN\"", {0x5650524E}, 3.25, betaLoaded},
      {"\"VPRM\" with its bytes swapped", {0x4D525056}, 3.25, betaLoaded},
      {"zero", {0}, 3.25, betaLoaded},
      {"an empty chunk: no integer is read", {}, 3.25, betaLoaded},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FogHost fog;
    fog.acquire();
    HeightFog instance(nullptr);
    // 3.25 is neither the default 2 nor the saved 7.5, so a parameter left alone can be told from
    // one reset to its default and from one loaded.
    fog.parameters.setKey(instance.falloff.handle, 0.0, {3.25});
    fog.parameters.clearJournal();

    const BlockTree tree = savedWithFalloffOpening(c.firstWords);
    BlockReader reader(tree, kHostPlugMode);
    EXPECT_EQ(instance.load(reader.record()), nullptr) << "nothing is reported";
    reader.finish();
    EXPECT_EQ(reader.violations, Lines{});
    EXPECT_EQ(fog.parameters.journal(), c.hostLoads);
    EXPECT_EQ(fog.parameters.valueAt(instance.falloff.handle, 0.0)[0], c.falloffAfter);
    EXPECT_EQ(fog.parameters.valueAt(instance.exponent.handle, 0.0)[0], 9.0) << "the next chunk still loads";
  }
}

// ---- evaluation ----

TEST(HeightFog, EvaluateIntegratesTheValuesOfTheCurrentTimeReadInOrder) {
  FogHost fog;
  fog.acquire();
  HeightFog instance(nullptr);
  animate(fog.parameters, instance, kEvaluationKeys);

  for (const Moment &moment : kMoments) {
    SCOPED_TRACE(moment.timeText);
    // The time is set on the host, not passed to evaluate(). The effect has to fetch it on each
    // call, and the second moment would fail if the first one's time were kept.
    fog.parameters.setTime(moment.time);
    fog.parameters.clearJournal();
    SampleCapture capture{};
    const HostVolumeAccess access = segmentInto(capture);
    const double result = instance.evaluate(&access);

    // Color, #3, is read first although it was created third. The time must reach the host in each
    // of the four reads.
    const Lines reads = {
        std::string("LWVParmFuncs 2 getValue #3 ") + moment.timeText + " null ptr",
        std::string("LWVParmFuncs 2 getValue #1 ") + moment.timeText + " null ptr",
        std::string("LWVParmFuncs 2 getValue #2 ") + moment.timeText + " null ptr",
        std::string("LWVParmFuncs 2 getValue #4 ") + moment.timeText + " null ptr",
    };
    EXPECT_EQ(fog.parameters.journal(), reads) << "color, falloff, exponent, groundLevel";
    const Integrated expected = integrated(moment.color, moment.falloff, moment.exponent, moment.groundLevel);
    EXPECT_EQ(capture.count, 1);
    // Compared as bits, not within a tolerance: the key blends are exact and both sides run the
    // same integral on the same inputs, so even a last-digit difference means that another value
    // was passed.
    EXPECT_EQ(sampleBits(capture.sample), expected.sample);
    EXPECT_EQ(bitsOf(result), bitsOf(expected.result));

    SampleCapture alternate{};
    const HostVolumeAccess alternateAccess = segmentInto(alternate);
    // The alternate entry must agree with evaluate() on the same segment and time, in its answer
    // as well as in the sample.
    EXPECT_EQ(bitsOf(instance.evaluateAlternate(&alternateAccess)), bitsOf(expected.result));
    EXPECT_EQ(sampleBits(alternate.sample), expected.sample);
  }
}

TEST(HeightFog, EvaluateAllocatesNothing) {
  FogHost fog;
  fog.acquire();
  HeightFog instance(nullptr);
  animate(fog.parameters, instance, kEvaluationKeys);
  fog.parameters.setTime(1.0);
  SampleCapture capture{};
  const HostVolumeAccess access = segmentInto(capture);
  // The host journals each getValue, and a growing journal would count as allocation. 16
  // evaluations with 4 reads each need 64 entries, so more rounds below need a larger reserve.
  fog.parameters.reserveJournal(64);

  const std::size_t before = allocationCount();
  for (int segment = 0; segment < 16; ++segment) instance.evaluate(&access);
  // Read before the expectations run, so that nothing they might allocate is charged to
  // evaluate().
  const std::size_t after = allocationCount();
  EXPECT_EQ(after - before, 0u);
  EXPECT_EQ(capture.count, 16);

  // The count is live: one allocation shows in it.
  ::operator delete(::operator new(16));
  // operator new is called directly because a compiler may drop an unused new-expression together
  // with its delete. Exactly 1 also means that the two passing expectations above allocated
  // nothing.
  EXPECT_EQ(allocationCount() - after, 1u);
}

// ---- missing and failing host functions ----

// Two instances, the second copied from the first, through a parameter record without functions, or with
// only those that create and give back.
const Lines kWithoutParameterFunctions = {
    "Animation Envelopes createGroup null \"VX_Mistbank\"",
    "Animation Envelopes createGroup null \"VX_Mistbank\"",
    "Animation Envelopes destroyGroup group#2",
    "Animation Envelopes destroyGroup group#1",
};
// The handles exist here, but no setValue or setup follows, and the group's text is not asked for
// without a setup to use it. The second instance, #5 to #8 in group#2, goes first because it was
// declared last.
const Lines kWithOnlyCreateAndDestroy = {
    "Animation Envelopes createGroup null \"VX_Mistbank\"",
    "LWVParmFuncs 2 create 16 -1",
    "LWVParmFuncs 2 create 16 -1",
    "LWVParmFuncs 2 create 81 -1",
    "LWVParmFuncs 2 create 16 -1",
    "Animation Envelopes createGroup null \"VX_Mistbank\"",
    "LWVParmFuncs 2 create 16 -1",
    "LWVParmFuncs 2 create 16 -1",
    "LWVParmFuncs 2 create 81 -1",
    "LWVParmFuncs 2 create 16 -1",
    "LWVParmFuncs 2 destroy #8",
    "LWVParmFuncs 2 destroy #7",
    "LWVParmFuncs 2 destroy #6",
    "LWVParmFuncs 2 destroy #5",
    "Animation Envelopes destroyGroup group#2",
    "LWVParmFuncs 2 destroy #4",
    "LWVParmFuncs 2 destroy #3",
    "LWVParmFuncs 2 destroy #2",
    "LWVParmFuncs 2 destroy #1",
    "Animation Envelopes destroyGroup group#1",
};

TEST(HeightFog, MissingParameterFunctionsAreNotCalledAndEvaluationUsesTheDefaults) {
  struct Case {
    const char *name;
    bool createAndDestroy;
    const Lines *journal;
  };
  const Case cases[] = {
      {"no functions", false, &kWithoutParameterFunctions},
      {"only create and destroy", true, &kWithOnlyCreateAndDestroy},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FogHost fog;
    // Every function starts out null. The two taken over below are the host's own, so parameters
    // that are made get real handles and are journaled.
    HostVParmFuncs partial{};
    if (c.createAndDestroy) {
      partial.create = fog.parameters.parameterFuncs().create;
      partial.destroy = fog.parameters.parameterFuncs().destroy;
    }
    fog.host.provide("LWVParmFuncs 2", &partial);
    fog.acquire();
    {
      HeightFog source(nullptr);
      HeightFog instance(nullptr);
      EXPECT_EQ(instance.falloff.handle != nullptr, c.createAndDestroy);
      // The data type belongs to the effect's own member and is known even where the host made no
      // parameter.
      EXPECT_EQ(instance.color.dataType, kHostParamColor);
      fog.parameters.setTime(1.5);

      SampleCapture capture{};
      const HostVolumeAccess access = segmentInto(capture);
      const double result = instance.evaluate(&access);
      const Integrated expected = integrated(kDefaultColor, 2.0, 2.0, 0.0);
      EXPECT_EQ(sampleBits(capture.sample), expected.sample) << "every value is its default";
      EXPECT_EQ(bitsOf(result), bitsOf(expected.result));

      BlockTree tree;
      BlockWriter writer(tree, 0);
      EXPECT_EQ(instance.save(writer.record()), nullptr);
      writer.finish();
      // Chunks are still opened and closed, each one empty. An id without the value after it would
      // make a later load call the host on a chunk that has nothing more to read.
      const Lines emptyChunks = {"block \"ALPH\" 0x414C5048", "block \"BETA\" 0x42455441",
                                 "block \"COLR\" 0x434F4C52", "block \"GRND\" 0x47524E44"};
      EXPECT_EQ(outlineBlockTree(tree), emptyChunks) << "no \"VPRM\" id without the parameter after it";
      // This tree would load 7.5 and 9.0 if the host could. With no load function the chunks are
      // passed over without an error, and the journal compared below shows that neither load() nor
      // copy() called the host.
      const BlockTree sound = savedWithFalloffOpening({0x5650524D});
      BlockReader reader(sound, kHostPlugMode);
      EXPECT_EQ(instance.load(reader.record()), nullptr);
      EXPECT_EQ(instance.copy(&source), nullptr);
    }
    EXPECT_EQ(fog.parameters.journal(), *c.journal);
  }
}

TEST(HeightFog, WithoutAnyServiceNothingIsAskedAndEvaluationUsesTheDefaultsAtTimeZero) {
  FogHost fog; // the module holds no service: every slot is null, the time record too
  {
    HeightFog instance(nullptr);
    // acquire() is left out on purpose, so construction, evaluation and destruction all have to
    // cope with null service slots.
    SampleCapture capture{};
    const HostVolumeAccess access = segmentInto(capture);
    const double result = instance.evaluate(&access);
    const Integrated expected = integrated(kDefaultColor, 2.0, 2.0, 0.0);
    EXPECT_EQ(sampleBits(capture.sample), expected.sample);
    EXPECT_EQ(bitsOf(result), bitsOf(expected.result));
    EXPECT_EQ(instance.constructionError(), nullptr) << "the chunks are registered all the same";
  }
  EXPECT_EQ(fog.parameters.journal(), Lines{});
  EXPECT_EQ(fog.host.journal().size(), 0u);
}

TEST(HeightFog, ChunksThatCannotBeRegisteredMakeTheConstructionError) {
  FogHost fog;
  fog.acquire();
  // The storage source is shared by the whole module, so the old one is kept and put back below;
  // otherwise later tests would fail to register their chunks. This one answers null for each
  // request.
  const LWPStorageSource previous = setChunkStorageSource([](std::size_t) noexcept -> void * { return nullptr; });
  {
    HeightFog instance(nullptr);
    // The failure is reported through constructionError(), not by a throw, so the object exists
    // and its destructor runs at the end of the scope.
    EXPECT_EQ(instance.constructionError(), kChunkStorageFailure);
  }
  setChunkStorageSource(previous);
  EXPECT_EQ(fog.parameters.liveParameters(), 0u) << "the incomplete instance gives its parameters back";
}

// Thrown by a host function while an instance is built.
struct HostFault {};

// Stands between the module and the stand-in host: counts the calls that build an instance (createGroup,
// groupText, create, setValue, setup) and throws HostFault in place of the failAt-th, which the host then
// never sees. With makesNoParameters, create answers null without reaching the host.
class FaultyHost {
public:
  // The three tables are copied from the real host first and then overridden in part, so functions
  // not replaced here, such as destroy, still go straight to it. Build this before acquire(), or
  // the module takes the unpatched records.
  FaultyHost(FogHost &fog, int failAt, bool makesNoParameters = false)
      : real(fog.parameters), failAt(failAt), makesNoParameters(makesNoParameters),
        parameterFuncs(real.parameterFuncs()), envelopeFuncs(real.envelopeFuncs()),
        channelFuncs(real.channelFuncs()) {
    parameterFuncs.create = create;
    parameterFuncs.setValue = setValue;
    parameterFuncs.setup = setup;
    envelopeFuncs.createGroup = createGroup;
    channelFuncs.groupText = groupText;
    fog.host.provide("LWVParmFuncs 2", &parameterFuncs);
    fog.host.provide("Animation Envelopes", &envelopeFuncs);
    fog.host.provide("Channel Info 2", &channelFuncs);
    // The host's functions are plain pointers without a context argument, so the static wrappers
    // find their object through this. Only one FaultyHost can be in use at a time.
    active = this;
  }
  // The wrappers dereference active, so no instance may be built through them after this.
  // Destroying one does not pass through them.
  ~FaultyHost() { active = nullptr; }
  FaultyHost(const FaultyHost &) = delete;
  FaultyHost &operator=(const FaultyHost &) = delete;

  const char *failed = nullptr; // the call that threw

private:
  static FaultyHost &pass(const char *call) {
    // Calls count from 1, so a failAt of 0 never matches and nothing throws. The throw comes
    // before the forwarding, so the failed call leaves no line in the host's journal.
    if (++active->calls == active->failAt) {
      active->failed = call;
      throw HostFault{};
    }
    return *active;
  }
  static HostParamHandle create(std::int32_t dataType, std::int32_t envType) {
    FaultyHost &host = pass("create");
    // parameterFuncs() of the real host returns its unpatched table. Calling through the member
    // table of the same name would lead back into this wrapper.
    return host.makesNoParameters ? nullptr : host.real.parameterFuncs().create(dataType, envType);
  }
  static std::int32_t setValue(HostParamHandle parameter, const double *values) {
    return pass("setValue").real.parameterFuncs().setValue(parameter, values);
  }
  static std::int32_t setup(HostParamHandle parameter, const char *name, HostEnvGroupHandle group, const void *a,
                            const void *b, const char *text, const void *c) {
    return pass("setup").real.parameterFuncs().setup(parameter, name, group, a, b, text, c);
  }
  static HostEnvGroupHandle createGroup(HostEnvGroupHandle parent, const char *name) {
    return pass("createGroup").real.envelopeFuncs().createGroup(parent, name);
  }
  static const char *groupText(HostEnvGroupHandle group) {
    return pass("groupText").real.channelFuncs().groupText(group);
  }

  static inline FaultyHost *active = nullptr;
  ParameterServices &real;
  int calls = 0;
  const int failAt;
  const bool makesNoParameters;
  // Members, not locals of the constructor, because provide() is given their addresses and the
  // module goes on calling through them.
  HostVParmFuncs parameterFuncs;
  HostEnvelopeFuncs envelopeFuncs;
  HostChannelFuncs channelFuncs;
};

TEST(HeightFog, HostFunctionThatThrowsDuringConstructionLeavesEverythingGivenBackInReverse) {
  struct Fault {
    int failAt;
    const char *call;
    int parametersMade; // by then, including one whose construction the throw cuts short
    bool groupMade;
  };
  // After createGroup come four rounds of create, setValue, groupText and setup, 1 + 4 * 4 = 17
  // calls. A throwing create has made nothing new, so call 6 leaves one parameter, while call 7,
  // the setValue of the second, leaves two.
  const Fault faults[] = {
      {1, "createGroup", 0, false}, {2, "create", 0, true},     {3, "setValue", 1, true},
      {4, "groupText", 1, true},    {5, "setup", 1, true},      {6, "create", 1, true},
      {7, "setValue", 2, true},     {8, "groupText", 2, true},  {9, "setup", 2, true},
      {10, "create", 2, true},      {11, "setValue", 3, true},  {12, "groupText", 3, true},
      {13, "setup", 3, true},       {14, "create", 3, true},    {15, "setValue", 4, true},
      {16, "groupText", 4, true},   {17, "setup", 4, true},
  };
  for (const Fault &fault : faults) {
    SCOPED_TRACE("call " + std::to_string(fault.failAt) + ", " + fault.call);
    FogHost fog;
    FaultyHost faulty(fog, fault.failAt);
    fog.acquire();
    // The destructor of an object whose constructor throws does not run. What was made must be
    // given back by the members already built, and by the parameter being built when its own setup
    // is cut short.
    EXPECT_THROW(HeightFog instance(nullptr), HostFault);
    EXPECT_STREQ(faulty.failed, fault.call);

    // Each earlier call left one line, the failed one none: for failAt 5 these are the first 4
    // lines, followed by destroy #1 and then destroyGroup.
    Lines expected(kConstruction.begin(), kConstruction.begin() + (fault.failAt - 1));
    for (int made = fault.parametersMade; made >= 1; --made)
      expected.push_back("LWVParmFuncs 2 destroy #" + std::to_string(made));
    if (fault.groupMade) expected.push_back("Animation Envelopes destroyGroup group#1");
    EXPECT_EQ(fog.parameters.journal(), expected);
    EXPECT_EQ(fog.parameters.liveParameters(), 0u);
    EXPECT_EQ(fog.parameters.liveGroups(), 0u);
  }
}

TEST(HeightFog, HostThatMakesNoParameterIsNeverCalledWithANullHandle) {
  FogHost fog;
  // A failAt of 0 turns the throwing off; only the null answer of create is under test.
  FaultyHost noParameters(fog, 0, true);
  fog.acquire();
  {
    HeightFog instance(nullptr);
    EXPECT_EQ(instance.falloff.handle, nullptr);
    SampleCapture capture{};
    const HostVolumeAccess access = segmentInto(capture);
    instance.evaluate(&access);
    EXPECT_EQ(sampleBits(capture.sample), integrated(kDefaultColor, 2.0, 2.0, 0.0).sample);
  }
  // Any call with a null handle would also be a host violation, which fails the test.
  const Lines groupOnly = {"Animation Envelopes createGroup null \"VX_Mistbank\"",
                           "Animation Envelopes destroyGroup group#1"};
  // The create calls are missing because the wrapper answers them itself. After a null handle no
  // setValue, setup, getValue or destroy may follow, and the group is still made and given back.
  EXPECT_EQ(fog.parameters.journal(), groupOnly);
}

} // namespace
