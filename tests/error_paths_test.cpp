// Error paths a host can cause, each caused here: a per-frame service refused at a new time, an
// operation that ends by an exception, a host that answers a group's text with null. The expected texts
// are written out as the host reads them, not taken from the module's constants.

#include "module/entry/adaptor.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/animated_parameter.h"
#include "framework/chunk.h"
#include "framework/instance.h"
#include "host/host_session.h"
#include "tests/handler_record_test.h"
#include "tests/plugin_test_seam.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

// The adaptor's callbacks over a handler record of the test's own, with the stand-in host's lookup.
class ErrorPathTest : public HandlerRecordTest {};

// ---- a per-frame service refused at a new time ----

// An instance that counts its time changes.
class TimeProbe : public LWPVolumetric {
public:
  const char *serverName() const override { return "probe"; }
  const char *timeChanged(std::int32_t frame, double time) override {
    ++changes;
    lastFrame = frame;
    lastTime = time;
    return nullptr;
  }
  int changes = 0;
  std::int32_t lastFrame = 0;
  double lastTime = 0.0;
};

struct FrameService {
  const char *name;
  const char *failureText;
};
// The per-frame services in the order of asking, each with the text the host gets when it refuses it.
const FrameService kFrameServices[] = {
    {"LW Backdrop Info 2", "Couldn't get Backdrop Info"},
    {"LW Compositing Info", "Couldn't get Compositing Info"},
    {"LW Fog Info", "Couldn't get Fog Info"},
    {"LW Scene Info 3", "Couldn't get Scene Info"},
    {"LW Time Info", "Couldn't get Time Info"},
    {"LW Interface Info 3", "Couldn't get Interface Info"},
};

TEST_F(ErrorPathTest, NewTimeWithARefusedFrameServiceReturnsItsTextAndLeavesTheInstanceAlone) {
  TimeProbe probe;
  const HostInstance instance = static_cast<LWPVolumetric *>(&probe);
  for (std::size_t refused = 0; refused < std::size(kFrameServices); ++refused) {
    const FrameService &service = kFrameServices[refused];
    SCOPED_TRACE(service.name);
    host.refuse(service.name);
    host.clearJournal();
    const char *text = renderFuncs.newTime(instance, 12, 0.5);
    EXPECT_STREQ(text, service.failureText);
    EXPECT_EQ(probe.changes, 0) << "the instance is not told of a time the host could not set up";
    // Asked in order up to the refused one, and nothing after it; nothing was acquired, nothing held.
    std::vector<ServiceLookup> asked;
    for (std::size_t i = 0; i <= refused; ++i) asked.push_back({kFrameServices[i].name, kHostUseNow});
    EXPECT_EQ(host.journal(), asked);
    host.refuseNothing();
  }
  // Every service answered again: the instance hears of the time.
  EXPECT_EQ(renderFuncs.newTime(instance, 12, 0.5), nullptr);
  EXPECT_EQ(probe.changes, 1);
  EXPECT_EQ(probe.lastFrame, 12);
  EXPECT_EQ(probe.lastTime, 0.5);
}

// A headless host is never asked for its interface record, so refusing it changes nothing.
TEST_F(ErrorPathTest, NewTimeOfAHeadlessHostDoesNotAskForTheInterfaceRecord) {
  host.setSystemWord(kHostSystemHeadless);
  ASSERT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  host.refuse("LW Interface Info 3");
  host.clearJournal();
  TimeProbe probe;
  EXPECT_EQ(renderFuncs.newTime(static_cast<LWPVolumetric *>(&probe), 3, 0.125), nullptr);
  EXPECT_EQ(probe.changes, 1);
  EXPECT_EQ(host.journal().size(), 5u) << host.journalText();
  LWPPlugin::releaseHandlerCallbacks();
}

// Through the module file, as the host sees it: the refusal's text comes back from newTime, and the
// lookups stop at the refused service.
TEST(ModuleFileErrorPaths, NewTimeWithTheTimeRecordRefusedTellsTheHost) {
  HostSession session;
  ASSERT_TRUE(session.open(VX_MODULE_FILE)) << session.error();
  ASSERT_EQ(session.activateHandler(), kHostActivateOk);
  HostInstance instance = session.create();
  ASSERT_NE(instance, nullptr);
  session.host().refuse("LW Time Info", 2); // the create asked once
  session.journal().clear();
  const char *text = session.newTime(instance, 4, 0.25);
  EXPECT_STREQ(text, "Couldn't get Time Info");
  EXPECT_EQ(session.journal().text(), "newTime instance#1 4 0.25 -> \"Couldn't get Time Info\"\n"
                                      "  lookup 0 LW Backdrop Info 2\n"
                                      "  lookup 0 LW Compositing Info\n"
                                      "  lookup 0 LW Fog Info\n"
                                      "  lookup 0 LW Scene Info 3\n"
                                      "  lookup 0 LW Time Info\n");
  session.host().refuseNothing();
  EXPECT_EQ(session.newTime(instance, 5, 0.5), nullptr);
  session.destroy(instance);
  session.unload();
  expectNoHostViolations(session.host());
}

// ---- an operation that ends by an exception ----

struct OperationFault : std::runtime_error {
  OperationFault() : std::runtime_error("operation fault") {}
};

// An instance whose every operation throws, as one would whose host function threw through it.
class ThrowingProbe : public LWPVolumetric {
public:
  const char *serverName() const override { return "probe"; }
  const char *load(const HostLoadRecord *) override { throw OperationFault(); }
  const char *save(const HostSaveRecord *) override { throw OperationFault(); }
  const char *copy(const LWPInstance *) override { throw OperationFault(); }
  const char *describe() override { throw OperationFault(); }
  const char *init(std::int32_t) override { throw OperationFault(); }
  void cleanup() override { throw OperationFault(); }
  const char *timeChanged(std::int32_t, double) override { throw OperationFault(); }
  void *const *usedItems() override { throw OperationFault(); }
  void itemIdsChanged(void *const *) override { throw OperationFault(); }
  std::uint32_t flags() override { throw OperationFault(); }
  double evaluate(const HostVolumeAccess *) override { throw OperationFault(); }
  double evaluateAlternate(const HostVolumeAccess *) override { throw OperationFault(); }
};

// The host's text for an operation that failed in a way the operation could not name.
constexpr char kOperationFailedText[] = "ERROR: Plugin operation failed!";

TEST_F(ErrorPathTest, AnOperationEndedByAnExceptionAnswersTheHostAndThrowsNothing) {
  ThrowingProbe probe;
  ThrowingProbe source;
  const HostInstance instance = static_cast<LWPVolumetric *>(&probe);
  const HostLoadRecord loadRecord{};
  const HostSaveRecord saveRecord{};
  const HostItemId changedIds[1] = {nullptr};
  HostVolumeAccess access{};

  // Each text callback answers the failure text; the new time asks its services first, which this host
  // answers.
  const std::vector<std::pair<const char *, const char *>> texts = {
      {"load", instanceFuncs.load(instance, &loadRecord)},
      {"save", instanceFuncs.save(instance, &saveRecord)},
      {"copy", instanceFuncs.copy(instance, static_cast<LWPVolumetric *>(&source))},
      {"describe", instanceFuncs.describe(instance)},
      {"init", renderFuncs.init(instance, 0)},
      {"newTime", renderFuncs.newTime(instance, 1, 0.5)},
  };
  for (const auto &[callback, text] : texts) EXPECT_STREQ(text, kOperationFailedText) << callback;

  // The item list is the empty one: its first id ends it.
  const HostItemId *items = itemFuncs.usedItems(instance);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items[0], nullptr);
  EXPECT_EQ(record.flags(instance), 0u);
  for (const std::uint32_t rayFlags : {kHostRayEvaluate, 0u}) {
    access.rayFlags = rayFlags;
    EXPECT_EQ(record.evaluate(instance, &access), 0.0) << "ray flags " << rayFlags;
  }
  // The callbacks without a result return to the host all the same.
  renderFuncs.cleanup(instance);
  itemFuncs.itemIdsChanged(instance, changedIds);
}

// ---- a host that answers a group's text with null ----

const char *nullGroupText(HostEnvGroupHandle) { return nullptr; }

// The host's setup takes the empty text for a parameter's channel when the group has no text.
TEST_F(ErrorPathTest, AGroupTextOfNullReachesTheHostAsTheEmptyText) {
  HostChannelFuncs channels{};
  channels.groupText = nullGroupText;
  host.provide("Channel Info 2", &channels);
  ASSERT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  const double value[1] = {0.5};
  {
    LWPEnvGroup group("Mist");
    ASSERT_NE(group.handle, nullptr);
    parameters.clearJournal();
    LWPVParam parameter(kHostParamFloat, kHostParamEnvelope, value, "Depth", group.handle);
    ASSERT_NE(parameter.handle, nullptr);
    const std::vector<std::string> expected = {
        "LWVParmFuncs 2 create 16 -1",
        "LWVParmFuncs 2 setValue #1 0.5",
        "LWVParmFuncs 2 setup #1 \"Depth\" group#1 null null \"\" null",
    };
    EXPECT_EQ(parameters.journal(), expected);
  }
  LWPPlugin::releaseHandlerCallbacks();
}


// ---- what create does with a host's error address and with a host function that throws ----

// A create may be handed no address for its error text: it writes none, and holds nothing after a failure.
TEST_F(ErrorPathTest, CreateWithoutAnErrorAddressWritesNoTextAndHoldsNothingAfterAFailure) {
  host.refuse("LWVParmFuncs 2");
  EXPECT_EQ(instanceFuncs.create(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
  host.refuseNothing();

  setChunkStorageSource([](std::size_t) noexcept -> void * { return nullptr; });
  EXPECT_EQ(instanceFuncs.create(nullptr, nullptr, nullptr), nullptr);
  setChunkStorageSource(nullptr);
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
  EXPECT_EQ(parameters.liveParameters(), 0u);

  HostInstance instance = instanceFuncs.create(nullptr, nullptr, nullptr);
  ASSERT_NE(instance, nullptr);
  instanceFuncs.destroy(instance);
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
}

struct HostFault {};
HostParamHandle throwingCreate(std::int32_t, std::int32_t) { throw HostFault(); }

// A host function that throws inside the instance's constructor: create answers the host's text for an
// instance it could not make, and the group made before the throw has gone back.
TEST_F(ErrorPathTest, CreateWhoseConstructionThrowsAnswersTheCreateFailureAndHoldsNothing) {
  HostVParmFuncs throwing = parameters.parameterFuncs();
  throwing.create = throwingCreate;
  host.provide("LWVParmFuncs 2", &throwing);
  const char *error = "not written";
  EXPECT_EQ(instanceFuncs.create(nullptr, nullptr, &error), nullptr);
  EXPECT_STREQ(error, "ERROR: Plugin could not create the instance!");
  EXPECT_EQ(parameters.liveGroups(), 0u);
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 0);
  EXPECT_FALSE(host.held("LWVParmFuncs 2"));
}

// A host that hands load or save no record gets the chunk table's failure text, and nothing is called.
TEST_F(ErrorPathTest, LoadAndSaveWithoutARecordAnswerTheirFailureTexts) {
  const char *error = nullptr;
  HostInstance instance = instanceFuncs.create(nullptr, nullptr, &error);
  ASSERT_NE(instance, nullptr);
  parameters.clearJournal();
  EXPECT_STREQ(instanceFuncs.load(instance, nullptr), "ERROR: Plugin could not load data!");
  EXPECT_STREQ(instanceFuncs.save(instance, nullptr), "ERROR: Plugin could not save data!");
  EXPECT_TRUE(parameters.journal().empty());
  instanceFuncs.destroy(instance);
}


// ---- a panel service whose record lacks functions ----

// A session with the module file whose "LWXPanel" record is the host's with one change, and one instance.
class PanelRecordSession {
public:
  explicit PanelRecordSession(void (*change)(HostXPanelFuncs &)) {
    panelFuncs = session.panels().panelFuncs();
    change(panelFuncs);
    session.host().provide("LWXPanel", &panelFuncs);
    EXPECT_TRUE(session.open(VX_MODULE_FILE)) << session.error();
    EXPECT_EQ(session.activateHandler(), kHostActivateOk);
    instance = session.create();
    EXPECT_NE(instance, nullptr);
    session.journal().clear();
  }
  ~PanelRecordSession() {
    if (instance) session.destroy(instance);
    session.unload();
    expectNoHostViolations(session.host());
  }

  HostSession session;
  HostXPanelFuncs panelFuncs{};
  HostInstance instance = nullptr;
};

struct MissingPanelFunction {
  const char *name;
  void (*change)(HostXPanelFuncs &);
};
const MissingPanelFunction kMissingPanelFunctions[] = {
    {"create", [](HostXPanelFuncs &f) { f.create = nullptr; }},
    {"hint", [](HostXPanelFuncs &f) { f.hint = nullptr; }},
    {"describe", [](HostXPanelFuncs &f) { f.describe = nullptr; }},
    {"viewInstance", [](HostXPanelFuncs &f) { f.viewInstance = nullptr; }},
    {"setData", [](HostXPanelFuncs &f) { f.setData = nullptr; }},
};

// Without any one of the functions that build it, no panel is begun: a half-built panel would show
// controls without values or lose its instance.
TEST(ModuleFileErrorPaths, APanelRecordWithoutABuildingFunctionGetsNoPanelAndNoCall) {
  for (const MissingPanelFunction &missing : kMissingPanelFunctions) {
    SCOPED_TRACE(missing.name);
    PanelRecordSession panel(missing.change);
    EXPECT_EQ(panel.session.buildPanel(panel.instance), nullptr);
    EXPECT_EQ(panel.session.journal().text(),
              "activate VolumetricInterface 4 instance#1 -> 0, panel null\n");
  }
}

void *noInstanceStored(HostPanelHandle, std::uint32_t) { return nullptr; }

// A change notice asks for an update of the panel's instance only when the panel can name it.
TEST(ModuleFileErrorPaths, AChangeNoticeWithoutTheStoredInstanceAsksForNoUpdate) {
  const MissingPanelFunction kWithoutInstance[] = {
      {"no getData", [](HostXPanelFuncs &f) { f.getData = nullptr; }},
      {"getData answers null", [](HostXPanelFuncs &f) { f.getData = noInstanceStored; }},
  };
  for (const MissingPanelFunction &missing : kWithoutInstance) {
    SCOPED_TRACE(missing.name);
    PanelRecordSession panel(missing.change);
    HostPanelHandle handle = panel.session.buildPanel(panel.instance);
    ASSERT_NE(handle, nullptr);
    panel.session.panelNotify(handle, 0x8001, kHostPanelEventValueChanged);
    EXPECT_TRUE(panel.session.panels().updates().empty());
  }
}

// A panel the host keeps past its instance's destroy: the module then holds no panel service, and a
// change notice calls nothing.
TEST(ModuleFileErrorPaths, AChangeNoticeAfterTheLastDestroyCallsNothing) {
  PanelRecordSession panel([](HostXPanelFuncs &) {});
  HostPanelHandle handle = panel.session.buildPanel(panel.instance);
  ASSERT_NE(handle, nullptr);
  panel.session.destroy(panel.instance);
  panel.instance = nullptr;
  panel.session.journal().clear();
  panel.session.panelNotify(handle, 0x8001, kHostPanelEventValueChanged);
  EXPECT_EQ(panel.session.journal().text(), "panelNotify panel#1 0x8001 0 2\n");
  EXPECT_TRUE(panel.session.panels().updates().empty());
}

}  // namespace
