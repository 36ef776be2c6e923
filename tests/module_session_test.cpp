// The module file end to end, through the stand-in host only, as the real host drives it: the journal of
// whole sessions against golden journals, the worked examples of the fog through the evaluate callback,
// the panel's tables and calls, settings through saved data, and the edge cases of activation, creation
// and change notification. Nothing here includes the module's own headers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/host_session.h"
#include "tests/host_test.h"
#include "tests/instance_construction.h"
#include "tests/worked_examples.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

// ---- Golden journals, one phase of a session each ----

// Activation and the first create: the lookups, then the instance's construction.
const char kOpenAndCreate[] = R"(
startup -> 4
activate VolumetricHandler 4 -> 0
create null -> instance#1, error null
  lookup 0 Locale Info
  lookup 0 Product Info
  lookup 0 System ID
  lookup 1 Channel Info 2
  lookup 1 Directory Info
  lookup 1 LWM: Dynamic Conversion
  lookup 1 LWM: Dynamic Request 2
  lookup 1 Animation Envelopes
  lookup 1 File IO
  lookup 1 LW Image List 3
  lookup 1 Image Utility
  lookup 1 Instance Update
  lookup 1 Info Messages 2
  lookup 1 MultiThreading Utilities
  lookup 1 Scene Objects 4
  lookup 1 Surface Functions 2
  lookup 1 Texture Functions 2
  lookup 1 LWVParmFuncs 2
  lookup 1 Color Picker
  lookup 1 File Request 2
  lookup 1 File Request
  lookup 1 File Type Pattern
  lookup 1 LWPanelServices
  lookup 1 Preview Functions
  lookup 1 RasterServices
  lookup 1 LWShelfFuncs
  lookup 1 SurfaceEditor Functions
  lookup 1 Texture Editor 2
  lookup 1 LWXPanel
  lookup 0 LW Backdrop Info 2
  lookup 0 LW Compositing Info
  lookup 0 LW Fog Info
  lookup 0 LW Scene Info 3
  lookup 0 LW Time Info
  lookup 0 LW Interface Info 3
  lookup 1 LW Bone Info 3
  lookup 1 LW Camera Info 2
  lookup 1 Global Memory
  lookup 1 LW Item Info 3
  lookup 1 LW Light Info 3
  lookup 1 LW Object Info 4
  lookup 1 Particle Services
  lookup 1 LW Command Interface
)";

// Example C of the fog: a rising ray through the default fog, optical depth 5/7.
const char kRenderAFrame[] = R"(
init instance#1 0 -> null
newTime instance#1 0 0 -> null
  lookup 0 LW Backdrop Info 2
  lookup 0 LW Compositing Info
  lookup 0 LW Fog Info
  lookup 0 LW Scene Info 3
  lookup 0 LW Time Info
  lookup 0 LW Interface Info 3
evaluate instance#1 0x2 origin 0.5 direction 0.6 near 0 far 5 -> 0
  LWVParmFuncs 2 getValue #3 0 null ptr
  LWVParmFuncs 2 getValue #1 0 null ptr
  LWVParmFuncs 2 getValue #2 0 null ptr
  LWVParmFuncs 2 getValue #4 0 null ptr
  sampleSink start 0 length 5 depth 0.7142857143 0.7142857143 0.7142857143 color 0.5104583404 0.5104583404 0.5104583404
cleanup instance#1
describe instance#1 -> "VX_Mistbank"
flags instance#1 -> 0x7
usedItems instance#1 -> []
itemIdsChanged instance#1 1
)";

// Mode 1 wraps the four chunks in one outer "PLUG" block, and the last endBlock closes it. Each
// chunk writes the integer 1448104525 before the parameter's own data. That number is 0x5650524D,
// the letters "VPRM", which the damaged-file test later searches for as bytes. The load journal
// reads the chunks back in this same order, so a change to a tag or to the order has to be made in
// both journals.
const char kSave[] = R"(
save instance#1 mode 1 -> null
  HostSaveRecord beginBlock "PLUG" 0x504C5547 0
  HostSaveRecord beginBlock "ALPH" 0x414C5048 0
  HostSaveRecord writeInt32 [1448104525]
  LWVParmFuncs 2 save #1 ptr
  HostSaveRecord endBlock
  HostSaveRecord beginBlock "BETA" 0x42455441 0
  HostSaveRecord writeInt32 [1448104525]
  LWVParmFuncs 2 save #2 ptr
  HostSaveRecord endBlock
  HostSaveRecord beginBlock "COLR" 0x434F4C52 0
  HostSaveRecord writeInt32 [1448104525]
  LWVParmFuncs 2 save #3 ptr
  HostSaveRecord endBlock
  HostSaveRecord beginBlock "GRND" 0x47524E44 0
  HostSaveRecord writeInt32 [1448104525]
  LWVParmFuncs 2 save #4 ptr
  HostSaveRecord endBlock
  HostSaveRecord endBlock
)";

// A second instance: the common and handler sets are held already. Then its construction, a load of
// what the first saved, and a copy of the first.
const char kCreateSecond[] = R"(
create null -> instance#2, error null
  lookup 0 Locale Info
  lookup 0 Product Info
  lookup 0 System ID
  lookup 0 LW Backdrop Info 2
  lookup 0 LW Compositing Info
  lookup 0 LW Fog Info
  lookup 0 LW Scene Info 3
  lookup 0 LW Time Info
  lookup 0 LW Interface Info 3
)";
const char kLoadAndCopy[] = R"(
load instance#2 mode 1 -> null
  HostLoadRecord findBlock ["PLUG"] -> "PLUG"
  HostLoadRecord findBlock ["ALPH" "BETA" "COLR" "GRND"] -> "ALPH"
  HostLoadRecord readInt32 1 -> [1448104525]
  LWVParmFuncs 2 load #5 ptr
  HostLoadRecord endBlock
  HostLoadRecord findBlock ["ALPH" "BETA" "COLR" "GRND"] -> "BETA"
  HostLoadRecord readInt32 1 -> [1448104525]
  LWVParmFuncs 2 load #6 ptr
  HostLoadRecord endBlock
  HostLoadRecord findBlock ["ALPH" "BETA" "COLR" "GRND"] -> "COLR"
  HostLoadRecord readInt32 1 -> [1448104525]
  LWVParmFuncs 2 load #7 ptr
  HostLoadRecord endBlock
  HostLoadRecord findBlock ["ALPH" "BETA" "COLR" "GRND"] -> "GRND"
  HostLoadRecord readInt32 1 -> [1448104525]
  LWVParmFuncs 2 load #8 ptr
  HostLoadRecord endBlock
  HostLoadRecord findBlock ["ALPH" "BETA" "COLR" "GRND"] -> 0
  HostLoadRecord endBlock
copy instance#2 instance#1 -> null
  LWVParmFuncs 2 copy #5 #1
  LWVParmFuncs 2 copy #6 #2
  LWVParmFuncs 2 copy #7 #3
  LWVParmFuncs 2 copy #8 #4
)";

// In the panelNotify line the extra argument comes before the event, so "0 2" means argument 0 and
// event 2. The notify callback is not handed the instance: it fetches it from slot 0 of the panel,
// where the activation stored it with setData, and only then asks for the update.
const char kPanel[] = R"(
activate VolumetricInterface 4 instance#1 -> 0, panel panel#1
  LWXPanel create 1 [0x8001 0x8002 0x8003 0x8004] -> panel#1
  LWXPanel hint panel#1 0x0 [range 0x8001 1 100 5, range 0x8002 1 100 5, notify]
  LWXPanel describe panel#1 [0x8001 0x8002 0x8003 0x8004] get set
  LWXPanel viewInstance panel#1 instance#1
  LWXPanel setData panel#1 0 instance#1
panelGet instance#1 0x8003 -> #3
panelSet instance#1 0x8003 null -> 1
panelNotify panel#1 0x8003 0 2
  LWXPanel getData panel#1 0 -> instance#1
  Instance Update "VolumetricHandler" instance#1
)";

// The last destroy gives back the common set, then the handler set, each in the order of acquisition.
const char kDestroyAndUnload[] = R"(
destroy instance#2
  LWVParmFuncs 2 destroy #8
  LWVParmFuncs 2 destroy #7
  LWVParmFuncs 2 destroy #6
  LWVParmFuncs 2 destroy #5
  Animation Envelopes destroyGroup group#2
destroy instance#1
  LWVParmFuncs 2 destroy #4
  LWVParmFuncs 2 destroy #3
  LWVParmFuncs 2 destroy #2
  LWVParmFuncs 2 destroy #1
  Animation Envelopes destroyGroup group#1
  lookup 2 Channel Info 2
  lookup 2 Directory Info
  lookup 2 LWM: Dynamic Conversion
  lookup 2 LWM: Dynamic Request 2
  lookup 2 Animation Envelopes
  lookup 2 File IO
  lookup 2 LW Image List 3
  lookup 2 Image Utility
  lookup 2 Instance Update
  lookup 2 Info Messages 2
  lookup 2 MultiThreading Utilities
  lookup 2 Scene Objects 4
  lookup 2 Surface Functions 2
  lookup 2 Texture Functions 2
  lookup 2 LWVParmFuncs 2
  lookup 2 Color Picker
  lookup 2 File Request 2
  lookup 2 File Request
  lookup 2 File Type Pattern
  lookup 2 LWPanelServices
  lookup 2 Preview Functions
  lookup 2 RasterServices
  lookup 2 LWShelfFuncs
  lookup 2 SurfaceEditor Functions
  lookup 2 Texture Editor 2
  lookup 2 LWXPanel
  lookup 2 LW Bone Info 3
  lookup 2 LW Camera Info 2
  lookup 2 Global Memory
  lookup 2 LW Item Info 3
  lookup 2 LW Light Info 3
  lookup 2 LW Object Info 4
  lookup 2 Particle Services
  lookup 2 LW Command Interface
shutdown
unload
)";

// A golden journal without its leading newline.
std::string golden(const char *journal) { return journal + 1; }

std::string openAndCreate() { return golden(kOpenAndCreate) + indentedText(instanceConstruction()); }

// A session with the module file opened; the test fails on any breach of the host contract, and on
// anything still held when the module is unloaded.
class ModuleSession : public testing::Test {
protected:
  // A failed ASSERT in SetUp makes GoogleTest skip the test body but still run TearDown, so a
  // module file that cannot be opened shows up as this one error and not as a series of calls on
  // an unopened session.
  void SetUp() override { ASSERT_TRUE(session.open(VX_MODULE_FILE)) << session.error(); }
  void TearDown() override {
    // Unloading comes before the check because anything the module still holds is only reported at
    // shutdown. Tests that have already unloaded the module themselves reach this call a second
    // time, so unload has to tolerate being repeated.
    session.unload();
    expectNoHostViolations(session.host());
  }

  // The journal since the last phase, which then starts afresh.
  std::string phase() {
    // The text has to be copied out before the journal is cleared. Each comparison with a golden
    // journal therefore covers just the calls since the previous phase, and a phase left
    // uncompared would spill its lines into the next one.
    std::string text = session.journal().text();
    session.journal().clear();
    return text;
  }

  // The checks in here are EXPECT and not ASSERT because ASSERT needs a function returning void. A
  // failed creation therefore still returns null, and a caller that goes on to use the instance
  // has to assert on it itself.
  HostInstance createActivated() {
    EXPECT_EQ(session.activateHandler(), kHostActivateOk);
    HostInstance instance = session.create();
    EXPECT_NE(instance, nullptr) << (session.createError() ? session.createError() : "(no error text)");
    return instance;
  }

  // The host's parameter of an instance's setting, nth instance in creation order.
  HostParamHandle parameter(const char *name, std::size_t nth = 0) {
    // Two instances both have a parameter called "Falloff", so the name alone is not enough. With
    // two instances created, nth 0 gives the first one's #1 and nth 1 gives the second one's #5,
    // as numbered in the golden journals.
    return session.parameters().findParameter(name, nth);
  }

  // GoogleTest builds a new fixture object for each test, so each test has its own session. The
  // expected texts rely on this, as they name instance#1, panel#1 and parameter #1 whichever tests
  // ran before.
  HostSession session;
};

// ---- The whole session ----

TEST_F(ModuleSession, WholeSessionMatchesTheGoldenJournal) {
  ASSERT_EQ(session.activateHandler(), kHostActivateOk);
  HostInstance first = session.create();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(phase(), openAndCreate());

  int sceneItem = 0;
  EXPECT_EQ(session.init(first, 0), nullptr);
  EXPECT_EQ(session.newTime(first, 0, 0.0), nullptr);
  session.evaluate(first, {0.5, 0.6, 0.0, 5.0}, kHostRayEvaluate);
  session.cleanup(first);
  EXPECT_EQ(session.describe(first), "VX_Mistbank");
  EXPECT_EQ(session.flags(first), 7u);
  EXPECT_TRUE(session.usedItems(first).empty());
  session.itemIdsChanged(first, {&sceneItem});
  EXPECT_EQ(phase(), golden(kRenderAFrame));

  BlockTree saved;
  EXPECT_EQ(session.save(first, saved), nullptr);
  EXPECT_EQ(phase(), golden(kSave));

  HostInstance second = session.create();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(session.load(second, saved), nullptr);
  EXPECT_EQ(session.copy(second, first), nullptr);
  EXPECT_EQ(phase(), golden(kCreateSecond) + indentedText(instanceConstruction(5, 2)) + golden(kLoadAndCopy));

  HostPanelHandle panel = session.buildPanel(first);
  ASSERT_NE(panel, nullptr);
  session.panelGet(panel, 0x8003);
  session.panelSet(panel, 0x8003);
  session.panelNotify(panel, 0x8003, kHostPanelEventValueChanged);
  EXPECT_EQ(phase(), golden(kPanel));

  session.destroy(second);
  session.destroy(first);
  session.unload();
  EXPECT_EQ(phase(), golden(kDestroyAndUnload));
}

// The balance check can fail: an instance the host never destroys leaves its parameters, its group and
// both service sets held at unload, each named.
TEST_F(ModuleSession, UnloadNamesWhatAnUndestroyedInstanceStillHolds) {
  // The variable is read only in builds with AddressSanitizer, hence the attribute, which keeps
  // other builds free of an unused-variable warning.
  [[maybe_unused]] HostInstance instance = createActivated();
#ifdef __SANITIZE_ADDRESS__
  __lsan_ignore_object(instance); // the module's object, which no host call can free after unload
#endif
  session.unload();
  // The violations are expected here, so the test takes them from the host. Left in place, they
  // would fail the test in TearDown, which accepts none.
  const std::vector<std::string> violations = session.host().takeViolations();
  const std::vector<std::string> expected = {
      "LWVParmFuncs 2: parameter #1 \"Falloff\" still alive at shutdown",
      "Animation Envelopes: group#1 \"VX_Mistbank\" still alive at shutdown",
      "LWVParmFuncs 2: still held at shutdown",
      "LW Command Interface: still held at shutdown",
  };
  // The four texts are a sample, not the full list: parameters #2 to #4 and the other acquired
  // services are left held as well. The loop therefore looks for each expected text and allows
  // others beside it.
  for (const std::string &violation : expected)
    EXPECT_NE(std::find(violations.begin(), violations.end(), violation), violations.end()) << violation;
}

// ---- The fog through the evaluate callback ----

class WorkedExamples : public ModuleSession, public testing::WithParamInterface<WorkedExample> {};

// Both routes of the evaluate trampoline give the worked result; other bits of rayFlags change nothing.
TEST_P(WorkedExamples, ComeBackThroughTheEvaluateCallback) {
  const WorkedExample &example = GetParam();
  HostInstance instance = createActivated();
  ASSERT_NE(instance, nullptr);
  // All four settings are given keys, so no example depends on the module's defaults. Each has its
  // key at time 0, the same time that newTime passes before the rays are evaluated.
  ParameterServices &store = session.parameters();
  store.setKey(parameter("Color"), 0.0, example.color);
  store.setKey(parameter("Falloff"), 0.0, {example.falloff});
  store.setKey(parameter("Exponent"), 0.0, {example.exponent});
  store.setKey(parameter("Ground Level"), 0.0, {example.groundLevel});
  ASSERT_EQ(session.newTime(instance, 0, 0.0), nullptr);

  // The evaluate bit is 0x2, as the golden journal shows. The four values have it alone, have no
  // bits at all, have it among the low eight bits, and have those eight bits without it (0xFD).
  // Each route is thus taken twice, once with the unrelated bits set and once without.
  const std::uint32_t kRayFlags[] = {kHostRayEvaluate, 0x0, 0xFF, 0xFF & ~kHostRayEvaluate};
  std::vector<HostSession::Evaluation> evaluations;
  for (std::uint32_t rayFlags : kRayFlags) {
    SCOPED_TRACE(testing::Message() << "rayFlags 0x" << std::hex << rayFlags);
    const HostSession::Ray ray{example.originHeight, example.directionHeight, example.nearDistance,
                               example.farDistance};
    const HostSession::Evaluation evaluation = session.evaluate(instance, ray, rayFlags);
    // This is an ASSERT because the sample holds nothing meaningful to compare unless the callback
    // has delivered exactly one.
    ASSERT_EQ(evaluation.samples, 1);
    const HostVolumeSample &sample = evaluation.sample;
    EXPECT_EQ(evaluation.result, example.result);
    EXPECT_EQ(sample.startDistance, example.startDistance);
    EXPECT_EQ(sample.segmentLength, example.segmentLength);
    for (int channel = 0; channel < 3; ++channel) {
      // The tolerance is absolute up to a depth of 1 and relative above it: a depth of 0.5 allows
      // 5e-9, a depth of 200 allows 1e-6. The start and length above are compared exactly.
      EXPECT_NEAR(sample.opticalDepth[channel], example.opticalDepth, 5e-9 * std::max(1.0, example.opticalDepth));
      EXPECT_NEAR(sample.color[channel], example.sampleColor[channel], 5e-9);
    }
    evaluations.push_back(evaluation);
  }
  // Against the worked example the results may differ by a rounding error, but against each other
  // they may not. The samples of all four flag values must agree byte for byte with the first.
  for (const HostSession::Evaluation &evaluation : evaluations)
    EXPECT_EQ(std::memcmp(&evaluation.sample, &evaluations[0].sample, sizeof(HostVolumeSample)), 0);
  // Each test destroys what it created, because TearDown unloads the module and fails the test
  // over anything still held. A test that stops early at a failed ASSERT skips this and may
  // therefore report leftovers in addition to its real error.
  session.destroy(instance);
}

INSTANTIATE_TEST_SUITE_P(Fog, WorkedExamples, testing::ValuesIn(kWorkedExamples),
                         [](const testing::TestParamInfo<WorkedExample> &info) {
                           // The first letter of the example's name becomes the test's suffix.
                           // GoogleTest requires suffixes to be unique and made of letters, digits
                           // or underscores, so a new example needs a first letter that no other
                           // example uses.
                           return std::string(1, info.param.name[0]);
                         });

// Parameter values are read at the time of each new time, never cached.
TEST_F(ModuleSession, EvaluationReadsTheSettingsAtTheCurrentTime) {
  HostInstance instance = createActivated();
  ASSERT_NE(instance, nullptr);
  session.parameters().setKey(parameter("Color"), 0.0, {0.0, 0.0, 0.0});
  session.parameters().setKey(parameter("Color"), 1.0, {1.0, 1.0, 1.0});
  // The ray starts at height 0.5 and falls 0.25 per unit of distance, so it meets the default
  // ground level 0 at distance 0.5 / 0.25 = 2. That lies between near 1 and far 4.
  const HostSession::Ray groundRay{0.5, -0.25, 1, 4}; // a ground segment hands over the fog colour itself
  ASSERT_EQ(session.newTime(instance, 0, 0.0), nullptr);
  EXPECT_EQ(session.evaluate(instance, groundRay).sample.color[0], 0.0);
  // Time 0.5 is halfway between the black key at 0 and the white key at 1, so the colour must come
  // out as 0.5. A value kept from the earlier evaluation would still be 0.
  ASSERT_EQ(session.newTime(instance, 12, 0.5), nullptr);
  EXPECT_EQ(session.evaluate(instance, groundRay).sample.color[0], 0.5);
  session.destroy(instance);
}

// ---- Settings through saved data ----

class SavedSettings : public ModuleSession, public testing::WithParamInterface<std::int32_t> {};

TEST_P(SavedSettings, LoadIntoANewInstanceGivesTheSameSettings) {
  const std::int32_t mode = GetParam();
  HostInstance saved = createActivated();
  ASSERT_NE(saved, nullptr);
  ParameterServices &store = session.parameters();
  store.setKey(parameter("Falloff"), 0.0, {0.75});
  store.setKey(parameter("Falloff"), 2.0, {3.5});
  store.setKey(parameter("Exponent"), 0.5, {1.25});
  store.setKey(parameter("Color"), 1.0, {0.1, 0.2, 0.3});
  store.setKey(parameter("Ground Level"), 0.0, {-4.0});
  BlockTree tree;
  ASSERT_EQ(session.save(saved, tree, mode), nullptr);

  HostInstance loaded = session.create();
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(session.load(loaded, tree, mode), nullptr);
  for (const char *name : {"Falloff", "Exponent", "Color", "Ground Level"}) {
    const ParameterServices::Parameter &from = *store.parameter(parameter(name, 0));
    const ParameterServices::Parameter &to = *store.parameter(parameter(name, 1));
    EXPECT_EQ(to.dataType, from.dataType) << name;
    EXPECT_EQ(to.envType, from.envType) << name;
    EXPECT_EQ(to.envelope.held(), from.envelope.held()) << name;
    ASSERT_EQ(to.envelope.keys().size(), from.envelope.keys().size()) << name;
    for (std::size_t key = 0; key < from.envelope.keys().size(); ++key) {
      EXPECT_EQ(to.envelope.keys()[key].time, from.envelope.keys()[key].time) << name;
      EXPECT_EQ(to.envelope.keys()[key].value, from.envelope.keys()[key].value) << name;
    }
  }
  // The tree holds what the module saved, and the module reads it as it wrote it: one sample agrees.
  ASSERT_EQ(session.newTime(saved, 0, 1.5), nullptr);
  const HostSession::Evaluation expected = session.evaluate(saved, {3, 0.2, 0, 8});
  const HostSession::Evaluation got = session.evaluate(loaded, {3, 0.2, 0, 8});
  EXPECT_EQ(std::memcmp(&got.sample, &expected.sample, sizeof(HostVolumeSample)), 0);
  session.destroy(loaded);
  session.destroy(saved);
}

// Mode 1 puts the chunks inside one "PLUG" block; any other mode leaves it out.
INSTANTIATE_TEST_SUITE_P(Modes, SavedSettings, testing::Values(1, 0, 2));

// A copy of tree whose integer after the first "VPRM" integer, the first encoding's version, is version.
BlockTree withFirstEncodingVersion(const BlockTree &tree, std::int32_t version) {
  constexpr std::int32_t kVprm = 0x5650524D;
  BlockTree copy;
  bool afterVprm = false, replaced = false;
  const auto copyBlock = [&](const auto &self, std::size_t from, std::size_t to) -> void {
    for (const BlockItem &item : tree.node(from).items) {
      if (item.kind == BlockItemKind::block) {
        const BlockNode &child = tree.node(item.child);
        self(self, item.child, copy.addBlock(to, child.id, child.tag));
        continue;
      }
      const bool replacing = afterVprm && !replaced;
      replaced |= replacing;
      afterVprm = item.int32 == kVprm;
      copy.addInt32(to, replacing ? version : item.int32);
    }
  };
  copyBlock(copyBlock, BlockTree::kTop, BlockTree::kTop);
  return copy;
}

// Saved data whose falloff encoding names a version this host never writes: the host names the load
// that met it and keeps the falloff; the module goes on and loads the rest.
TEST_F(ModuleSession, AnEncodingOfAnUnknownVersionIsNamedAndTheRestStillLoads) {
  HostInstance saved = createActivated();
  ASSERT_NE(saved, nullptr);
  ParameterServices &store = session.parameters();
  store.setKey(parameter("Falloff"), 0.0, {0.75});
  store.setKey(parameter("Exponent"), 0.0, {1.25});
  BlockTree tree;
  ASSERT_EQ(session.save(saved, tree), nullptr);
  const BlockTree damaged = withFirstEncodingVersion(tree, 2);
  ASSERT_TRUE(damaged != tree);

  HostInstance loaded = session.create();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(session.load(loaded, damaged), nullptr) << "the module's load succeeds";
  EXPECT_EQ(session.host().takeViolations(),
            std::vector<std::string>{"LWVParmFuncs 2: load into #5: the encoding has version 2, not 1; the parameter "
                                     "keeps its value"});
  EXPECT_EQ(store.valueAt(parameter("Falloff", 1), 0.0)[0], 2.0) << "the falloff keeps its default";
  EXPECT_EQ(store.valueAt(parameter("Exponent", 1), 0.0)[0], 1.25) << "the next chunk still loads";
  session.destroy(loaded);
  session.destroy(saved);
}

// ---- The panel ----

TEST_F(ModuleSession, PanelTablesAreThoseTheHostDraws) {
  HostInstance instance = createActivated();
  ASSERT_NE(instance, nullptr);
  HostPanelHandle handle = session.buildPanel(instance);
  ASSERT_NE(handle, nullptr);
  // This reference is used again after a second panel has been built, so it relies on the host
  // keeping the first panel's record where it is.
  const PanelServices::Panel &panel = *session.panels().panel(handle);

  // One list serves for both the control table and the data table, because the module must give
  // the same ids, labels and types in both. The label "Fog Color" is the panel's own: the
  // parameter behind 0x8003 is called "Color".
  const std::vector<PanelServices::Row> kControls = {
      {0x8001, "Falloff", "float-env"},
      {0x8002, "Exponent", "float-env"},
      {0x8003, "Fog Color", "color-env"},
      {0x8004, "Ground Level", "float-env"},
  };
  // The notify hint carries the address of a function inside the module, which the test cannot
  // know beforehand. It is taken from the panel itself, so a null would match too, and the
  // separate check that notify is not null is needed.
  const std::vector<PanelServices::Hint> kHints = {
      {kHostHintRange, {0x8001, 1, 100, 5}},
      {kHostHintRange, {0x8002, 1, 100, 5}},
      {kHostHintNotify, {reinterpret_cast<HostPanelHintWord>(panel.notify)}},
  };
  EXPECT_EQ(panel.kind, kHostPanelKindForm);
  EXPECT_EQ(panel.controls, kControls);
  EXPECT_EQ(panel.data, kControls);
  EXPECT_EQ(panel.hints, kHints);
  EXPECT_NE(panel.notify, nullptr);
  EXPECT_TRUE(panel.viewing);
  EXPECT_EQ(panel.viewed, instance);
  // The count is asserted first because at() throws when slot 0 is empty. This slot is where the
  // notify callback later finds its instance.
  ASSERT_EQ(panel.stored.count(0), 1u);
  EXPECT_EQ(panel.stored.at(0), instance);

  // A second activation builds a new panel from the same constant tables.
  HostPanelHandle again = session.buildPanel(instance);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, handle);
  // Addresses are compared here, not contents: both panels must point to the very same tables, so
  // building one must neither copy nor rebuild them.
  EXPECT_EQ(session.panels().panel(again)->controlTable, panel.controlTable);
  EXPECT_EQ(session.panels().panel(again)->dataTable, panel.dataTable);
  session.destroy(instance);
}

// get hands out the parameter behind each id and null around them; set accepts exactly the four ids and
// changes no setting.
TEST_F(ModuleSession, PanelCallbacksMapIdsToTheParameters) {
  HostInstance instance = createActivated();
  ASSERT_NE(instance, nullptr);
  HostPanelHandle panel = session.buildPanel(instance);
  ASSERT_NE(panel, nullptr);
  struct IdCase {
    std::uint32_t id;
    const char *parameter; // null: no parameter
  };
  // 0x8000 and 0x8005 lie just outside the valid range. 0x0001 shares its low bits with 0x8001, so
  // a lookup that ignored the high bit would wrongly return the falloff for it.
  const IdCase kIds[] = {
      {0, nullptr},          {0x8000, nullptr},  {0x8001, "Falloff"}, {0x8002, "Exponent"},
      {0x8003, "Color"},     {0x8004, "Ground Level"}, {0x8005, nullptr}, {0xFFFFFFFF, nullptr},
      {0x0001, nullptr},
  };
  ParameterServices &store = session.parameters();
  for (const IdCase &id : kIds) {
    SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << id.id);
    const HostParamHandle expected = id.parameter ? parameter(id.parameter) : nullptr;
    EXPECT_EQ(session.panelGet(panel, id.id), expected);
    const ParameterValue before = id.parameter ? store.valueAt(expected, 0.0) : ParameterValue{};
    // The value passed is the parameter's own handle, the same one that get returned. The set
    // callback only reports whether it knows the id, which is why the value is compared before and
    // after.
    EXPECT_EQ(session.panelSet(panel, id.id, expected), id.parameter ? 1 : 0);
    if (id.parameter) {
      EXPECT_EQ(store.valueAt(expected, 0.0), before);
    }
  }
  session.destroy(instance);
}

class PanelEvents : public ModuleSession, public testing::WithParamInterface<std::int32_t> {};

// Only a value change (event 2) asks the host to refresh the instance; every other event calls nothing.
TEST_P(PanelEvents, OnlyAValueChangeRefreshesTheInstance) {
  const std::int32_t event = GetParam();
  HostInstance instance = createActivated();
  ASSERT_NE(instance, nullptr);
  HostPanelHandle panel = session.buildPanel(instance);
  ASSERT_NE(panel, nullptr);
  // Creation and panel building have written many lines by now. Clearing them leaves only what the
  // notification itself causes, so the whole text can be compared.
  session.journal().clear();
  session.panelNotify(panel, 0x8001, event, 7);
  // The journal writes the extra argument 7 before the event, the reverse of the order in the call
  // above. The two numbers differ in all the tested cases, so a mix-up would show.
  const std::string call = "panelNotify panel#1 0x8001 7 " + std::to_string(event) + "\n";
  if (event == kHostPanelEventValueChanged) {
    EXPECT_EQ(session.journal().text(), call +
                                            "  LWXPanel getData panel#1 0 -> instance#1\n"
                                            "  Instance Update \"VolumetricHandler\" instance#1\n");
    ASSERT_EQ(session.panels().updates().size(), 1u);
    EXPECT_EQ(session.panels().updates()[0].instance, instance);
  } else {
    EXPECT_EQ(session.journal().text(), call);
    EXPECT_TRUE(session.panels().updates().empty());
  }
  session.destroy(instance);
}

// The values around 2 catch a test for a range instead of equality, -2 catches one that drops the
// sign, and 0x7FFFFFFF is the largest value the type can hold.
INSTANTIATE_TEST_SUITE_P(Events, PanelEvents, testing::Values(2, 0, 1, 3, 4, -2, 0x7FFFFFFF));

// A host that makes no panel gets a null panel; hints, description and instance are not passed on.
TEST_F(ModuleSession, RefusedPanelLeavesTheRestUnpassed) {
  HostInstance instance = createActivated();
  ASSERT_NE(instance, nullptr);
  // The refusal starts after the instance exists, so the panel service itself is available. Only
  // its create call returns null, unlike on the headless host, where the service is never offered.
  session.panels().refusePanels(true);
  session.journal().clear();
  EXPECT_EQ(session.buildPanel(instance), nullptr);
  EXPECT_EQ(session.journal().text(), "activate VolumetricInterface 4 instance#1 -> 0, panel null\n"
                                      "  LWXPanel create 1 [0x8001 0x8002 0x8003 0x8004] -> null\n");
  // An accepted activation sets these fields to null even when no panel could be made. A refused
  // activation leaves them as the host filled them, which the version tests check.
  EXPECT_EQ(session.interfaceRecord().options, nullptr);
  EXPECT_EQ(session.interfaceRecord().command, nullptr);
  session.destroy(instance);
}

// Without a user interface the host offers no "LWXPanel": the activation still succeeds, with no panel,
// and the module calls nothing of a panel.
TEST_F(ModuleSession, HeadlessHostGetsNoPanel) {
  // The headless bit is added to the default word so that its other bits keep their values. It has
  // to be set before the instance is created, because that is when the module looks up "LWXPanel".
  session.host().setSystemWord(ServiceRegistry::kDefaultSystemWord | kHostSystemHeadless);
  HostInstance instance = createActivated();
  ASSERT_NE(instance, nullptr);
  // Here creation succeeds without the panel service. On a host that has a user interface, the
  // same missing service makes creation fail with an error, as the refusal table shows.
  EXPECT_FALSE(session.host().held("LWXPanel"));
  session.journal().clear();
  EXPECT_EQ(session.activateInterface(instance), kHostActivateOk);
  // There is no "LWXPanel create" line, unlike in the test of the refused panel: the module does
  // not even try to build one.
  EXPECT_EQ(session.journal().text(), "activate VolumetricInterface 4 instance#1 -> 0, panel null\n");
  EXPECT_EQ(session.interfaceRecord().panel, nullptr);
  session.destroy(instance);
}

// ---- Activation ----

struct ActivationCase {
  std::int32_t version;
  std::int32_t result;
};
const ActivationCase kActivations[] = {{4, 0}, {3, 1}, {5, 1}, {0, 1}, {-4, 1}};

class Activations : public ModuleSession, public testing::WithParamInterface<ActivationCase> {};

// Only interface version 4 is accepted; a refused activation writes nothing (the session compares every
// record with what it was) and looks nothing up.
TEST_P(Activations, OnlyVersionFourIsAccepted) {
  const ActivationCase &activation = GetParam();
  session.journal().clear();
  EXPECT_EQ(session.activateHandler(activation.version), activation.result);
  EXPECT_EQ(session.journal().text(),
            "activate VolumetricHandler " + std::to_string(activation.version) + " -> " +
                std::to_string(activation.result) + "\n");
  // Comparing the two truth values covers both outcomes in one line: the function must be set when
  // the version is accepted and must still be null when it is refused.
  EXPECT_EQ(session.instanceFuncs().create != nullptr, activation.result == kHostActivateOk);
  EXPECT_EQ(session.handlerRecord().evaluate != nullptr, activation.result == kHostActivateOk);

  // The interface server: a refusal leaves even the panel field as the host filled it.
  ASSERT_EQ(session.activateHandler(), kHostActivateOk);
  // The refused handler activation above has no lasting effect: a second one with the right
  // version succeeds, and the instance can be created. The interface activation needs that
  // instance.
  HostInstance instance = session.create();
  ASSERT_NE(instance, nullptr);
  session.journal().clear();
  EXPECT_EQ(session.activateInterface(instance, activation.version), activation.result);
  if (activation.result != kHostActivateOk) {
    EXPECT_EQ(session.journal().text(), "activate VolumetricInterface " + std::to_string(activation.version) +
                                            " instance#1 -> " + std::to_string(activation.result) + "\n");
    // The host fills this field before the call, so a value that is not null shows that the
    // refused activation wrote nothing here.
    EXPECT_NE(session.interfaceRecord().options, nullptr);
  }
  session.destroy(instance);
}

INSTANTIATE_TEST_SUITE_P(Versions, Activations, testing::ValuesIn(kActivations),
                         [](const testing::TestParamInfo<ActivationCase> &info) {
                           const std::int32_t version = info.param.version;
                           // A minus sign is not allowed in a GoogleTest name, so -4 becomes
                           // "versionMinus4".
                           return "version" + (version < 0 ? "Minus" + std::to_string(-version)
                                                            : std::to_string(version));
                         });

// A record without the item sub-record is accepted: everything else is set and the instance works.
TEST_F(ModuleSession, NullItemSubRecordIsAccepted) {
  EXPECT_EQ(session.activateHandler(kHostInterfaceVersion, false), kHostActivateOk);
  EXPECT_EQ(session.handlerRecord().itemFuncs, nullptr);
  // The session still owns an item record but did not link it to the handler record. Its fields
  // must stay null, as the module has no way to reach it.
  EXPECT_EQ(session.itemFuncs().usedItems, nullptr);
  EXPECT_EQ(session.itemFuncs().itemIdsChanged, nullptr);
  HostInstance instance = session.create();
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(session.newTime(instance, 0, 0.0), nullptr);
  EXPECT_EQ(session.evaluate(instance, {0.5, 0.6, 0, 5}).samples, 1);
  session.destroy(instance);
}

// ---- Failed creation ----

struct RefusedService {
  const char *service;
  const char *error;
};
// The services are spread from the very first lookup, "Locale Info", to the very last, "LW Command
// Interface", so creation fails with nothing, part or nearly all of its services acquired. The
// texts are compared exactly, spelling included.
const RefusedService kRefusals[] = {
    {"Locale Info", "Couldn't get Locale Info"},
    {"Animation Envelopes", "Couldn't get Envelops Functions"},
    {"LWVParmFuncs 2", "Couldn't get Variable Parameter Functions"},
    {"LWXPanel", "Couldn't get XPanel Functions"},
    {"LW Time Info", "Couldn't get Time Info"},
    {"LW Command Interface", "Couldn't get LW Command Interface"},
};

class FailedCreates : public ModuleSession, public testing::WithParamInterface<std::tuple<RefusedService, bool>> {};

// A create the host makes fail holds nothing afterwards, whether or not the host then destroys the null
// instance; a destroy of null gives nothing back, and a later create acquires every service anew.
TEST_P(FailedCreates, HoldNothingWithOrWithoutADestroy) {
  const RefusedService &refusal = std::get<0>(GetParam());
  const bool destroyAfter = std::get<1>(GetParam());
  ASSERT_EQ(session.activateHandler(), kHostActivateOk);
  session.host().refuse(refusal.service);
  EXPECT_EQ(session.create(), nullptr);
  EXPECT_STREQ(session.createError(), refusal.error);
  for (const char *service : {"Channel Info 2", "Animation Envelopes", "LWVParmFuncs 2", "LW Bone Info 3"})
    EXPECT_FALSE(session.host().held(service)) << service;
  EXPECT_EQ(session.parameters().liveParameters(), 0u);
  EXPECT_EQ(session.parameters().liveGroups(), 0u);
  if (destroyAfter) {
    session.journal().clear();
    session.destroy(nullptr);
    EXPECT_EQ(session.journal().text(), "destroy null\n");
  }

  session.host().refuseNothing();
  session.journal().clear();
  HostInstance instance = session.create();
  ASSERT_NE(instance, nullptr);
  const std::string firstCreate = openAndCreate();
  const std::string afterActivation = firstCreate.substr(firstCreate.find("create null"));
  EXPECT_EQ(session.journal().text(), afterActivation);
  session.destroy(instance);
}

INSTANTIATE_TEST_SUITE_P(Refusals, FailedCreates, testing::Combine(testing::ValuesIn(kRefusals), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<RefusedService, bool>> &info) {
                           std::string name;
                           // Spaces are dropped because test names may not contain them:
                           // "LWVParmFuncs 2" gives "LWVParmFuncs2ThenDestroy" or
                           // "LWVParmFuncs2NoDestroy". The second part keeps the two runs for one
                           // service apart.
                           for (const char *c = std::get<0>(info.param).service; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name + (std::get<1>(info.param) ? "ThenDestroy" : "NoDestroy");
                         });

// ---- The module file ----

// Opening the file twice at once, or again after an unload, shows the same two servers: registration
// runs once per load.
TEST(ModuleFileServers, SameTwoServersOnEveryOpen) {
  // Both handles go out of scope at the end of a round, so the second round opens the file after
  // the first round's handles have been released.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string error;
    std::unique_ptr<ModuleFile> first = ModuleFile::open(VX_MODULE_FILE, error);
    ASSERT_NE(first, nullptr) << error;
    std::unique_ptr<ModuleFile> second = ModuleFile::open(VX_MODULE_FILE, error);
    ASSERT_NE(second, nullptr) << error;
    for (const ModuleFile *file : {first.get(), second.get()}) {
      // If registration ran again on the second open, this list would grow beyond two. The check
      // is an ASSERT because the lines below index into the list.
      ASSERT_EQ(file->servers().size(), 2u);
      EXPECT_STREQ(file->servers()[0]->className, "VolumetricHandler");
      EXPECT_STREQ(file->servers()[1]->className, "VolumetricInterface");
      EXPECT_STREQ(file->servers()[0]->serverName, "VX_Mistbank");
      // Comparing two character pointers with EXPECT_EQ compares addresses, so both servers must
      // use one and the same name string, not just equal texts.
      EXPECT_EQ(file->servers()[0]->serverName, file->servers()[1]->serverName);
      EXPECT_EQ(file->servers()[0]->reserved, nullptr);
      EXPECT_EQ(file->servers()[1]->reserved, nullptr);
    }
    // Equal addresses show that both opens reached the same loaded copy of the module.
    EXPECT_EQ(&first->descriptor(), &second->descriptor());
    EXPECT_EQ(first->descriptor().magic, kHostModuleMagic);
    EXPECT_EQ(first->descriptor().version, kHostModuleVersion);
    EXPECT_EQ(first->descriptor().machine, kHostModuleMachine);
  }
}

} // namespace
