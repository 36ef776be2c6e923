// The host service table against a strict stand-in host: the whole journal of an instance's life in each
// combination of the two flags, refusal of every service in turn, and the edge cases of the table.

#include "tests/plugin_test_seam.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/host_test.h"

namespace {

using Slot = LWPPlugin::Slot;

// The host's services, one row each in the order of asking, as the host's interface lists them: the
// name, the use code, the text the module reports when the host refuses it, the slot, and the group that
// decides when it is asked for.
enum Group : unsigned {
  kCommonEveryGet = 1u << 0,   // looked up (0) at every get of the common set
  kCommon = 1u << 1,           // acquired (1) by the common set's first get, given back (2) by its last release
  kCommonInterface = 1u << 2,  // the same, but not when headless
  kFrame = 1u << 3,            // looked up (0) at every create and every new time, unless sceneless at create
  kFrameInterface = 1u << 4,   // the same, but not when headless
  kHandler = 1u << 5,          // acquired (1) and given back (2) by the handler set, unless sceneless
  kHandlerInterface = 1u << 6, // the same, but not when headless
};
struct ServiceRow {
  const char *name;
  std::int32_t useCode;
  const char *failureText;
  Slot slot;
  Group group;
};
const ServiceRow kServices[] = {
    {"Locale Info", 0, "Couldn't get Locale Info", Slot::localeInfo, kCommonEveryGet},
    {"Product Info", 0, "Couldn't get Product Info", Slot::productInfo, kCommonEveryGet},
    {"System ID", 0, "Couldn't get System ID", Slot::systemId, kCommonEveryGet},
    {"Channel Info 2", 1, "Couldn't get Channel Info", Slot::channelInfo, kCommon},
    {"Directory Info", 1, "Couldn't get Directory Info", Slot::directoryInfo, kCommon},
    {"LWM: Dynamic Conversion", 1, "Couldn't get Dynamic Conversion Funcsions", Slot::dynamicConversion, kCommon},
    {"LWM: Dynamic Request 2", 1, "Couldn't get Dynamic Requestor Functions", Slot::dynamicRequest, kCommon},
    {"Animation Envelopes", 1, "Couldn't get Envelops Functions", Slot::animationEnvelopes, kCommon},
    {"File IO", 1, "Couldn't get File IO Functions", Slot::fileIo, kCommon},
    {"LW Image List 3", 1, "Couldn't get Image List", Slot::imageList, kCommon},
    {"Image Utility", 1, "Couldn't get Image Utilities", Slot::imageUtility, kCommon},
    {"Instance Update", 1, "Couldn't get Instance Update Functions", Slot::instanceUpdate, kCommon},
    {"Info Messages 2", 1, "Couldn't get Info Messages Functions", Slot::infoMessages, kCommon},
    {"MultiThreading Utilities", 1, "Couldn't get Mutex Functions", Slot::multiThreading, kCommon},
    {"Scene Objects 4", 1, "Couldn't get Object Functions", Slot::sceneObjects, kCommon},
    {"Surface Functions 2", 1, "Couldn't get Surface Functions", Slot::surfaceFunctions, kCommon},
    {"Texture Functions 2", 1, "Couldn't get Texture Functions", Slot::textureFunctions, kCommon},
    {"LWVParmFuncs 2", 1, "Couldn't get Variable Parameter Functions", Slot::vparmFuncs, kCommon},
    {"Color Picker", 1, "Couldn't get Color Activate Function", Slot::colorPicker, kCommonInterface},
    {"File Request 2", 1, "Couldn't get File Request Activation Function", Slot::fileRequest2, kCommonInterface},
    {"File Request", 1, "Couldn't get File Request Function", Slot::fileRequest, kCommonInterface},
    {"File Type Pattern", 1, "Couldn't get File Type Function", Slot::fileTypePattern, kCommonInterface},
    {"LWPanelServices", 1, "Couldn't get Panel Functions", Slot::panelServices, kCommonInterface},
    {"Preview Functions", 1, "Couldn't get Preview Functions", Slot::previewFunctions, kCommonInterface},
    {"RasterServices", 1, "Couldn't get Raster Functions", Slot::rasterServices, kCommonInterface},
    {"LWShelfFuncs", 1, "Couldn't get Shelf Functions", Slot::shelfFuncs, kCommonInterface},
    {"SurfaceEditor Functions", 1, "Couldn't get Surface Edit Functions", Slot::surfaceEditor, kCommonInterface},
    {"Texture Editor 2", 1, "Couldn't get Texture Edit Functions", Slot::textureEditor, kCommonInterface},
    {"LWXPanel", 1, "Couldn't get XPanel Functions", Slot::xPanel, kCommonInterface},
    {"LW Backdrop Info 2", 0, "Couldn't get Backdrop Info", Slot::backdropInfo, kFrame},
    {"LW Compositing Info", 0, "Couldn't get Compositing Info", Slot::compositingInfo, kFrame},
    {"LW Fog Info", 0, "Couldn't get Fog Info", Slot::fogInfo, kFrame},
    {"LW Scene Info 3", 0, "Couldn't get Scene Info", Slot::sceneInfo, kFrame},
    {"LW Time Info", 0, "Couldn't get Time Info", Slot::timeInfo, kFrame},
    {"LW Interface Info 3", 0, "Couldn't get Interface Info", Slot::interfaceInfo, kFrameInterface},
    {"LW Bone Info 3", 1, "Couldn't get Bone Info", Slot::boneInfo, kHandler},
    {"LW Camera Info 2", 1, "Couldn't get Camera Info", Slot::cameraInfo, kHandler},
    {"Global Memory", 1, "Couldn't get Global Pool", Slot::globalMemory, kHandler},
    {"LW Item Info 3", 1, "Couldn't get Item Info", Slot::itemInfo, kHandler},
    {"LW Light Info 3", 1, "Couldn't get Light Info", Slot::lightInfo, kHandler},
    {"LW Object Info 4", 1, "Couldn't get Object Info", Slot::objectInfo, kHandler},
    {"Particle Services", 1, "Couldn't get Particle Functions", Slot::particleServices, kHandler},
    {"LW Command Interface", 1, "Couldn't get LW Command Interface", Slot::commandInterface, kHandlerInterface},
};

constexpr unsigned kInterfaceGroups = kCommonInterface | kFrameInterface | kHandlerInterface;
constexpr unsigned kEveryGroup = kCommonEveryGet | kCommon | kFrame | kHandler | kInterfaceGroups;

// One phase of an instance's life as the host journals it: the rows of these groups, in the order of the
// table, each with its own use code, or with kHostUseGiveBack where the phase gives back.
struct Phase {
  unsigned groups;
  bool givesBack;
};

std::vector<ServiceLookup> lookupsOf(const Phase &phase) {
  std::vector<ServiceLookup> lookups;
  for (const ServiceRow &row : kServices)
    if (phase.groups & row.group) lookups.push_back({row.name, phase.givesBack ? kHostUseGiveBack : row.useCode});
  return lookups;
}

// The reverse of lookups for one entry, in the host's journal format: "File IO" with use code 2
// becomes "2 File IO" and a line break.
std::string line(const std::string &name, std::int32_t useCode) {
  return std::to_string(useCode) + ' ' + name + '\n';
}

// The journal text of a phase, one lookup a line: the use code, then the service name.
std::string journalOf(const Phase &phase) {
  std::string text;
  for (const ServiceLookup &lookup : lookupsOf(phase)) text += line(lookup.name, lookup.useCode);
  return text;
}

// Serial bits beside the flags, which the flags must ignore.
constexpr std::uint32_t kSerial = 0x00012345;

// What each phase asks for under each combination of the two flags: headless leaves out the interface
// groups; sceneless leaves the handler set alone at create and destroy, but not at a new time.
struct FlagCombination {
  const char *name;
  std::uint32_t systemWord;
  Phase firstCreate;
  Phase secondCreate;
  Phase newTime;
  Phase destroyLast;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const FlagCombination &c, std::ostream *os) { *os << c.name; }

const FlagCombination kCombinations[] = {
    {"Plain", kSerial, {kEveryGroup, false}, {kCommonEveryGet | kFrame | kFrameInterface, false},
     {kFrame | kFrameInterface, false}, {kCommon | kCommonInterface | kHandler | kHandlerInterface, true}},
    {"Headless", kSerial | kHostSystemHeadless, {kEveryGroup & ~kInterfaceGroups, false},
     {kCommonEveryGet | kFrame, false}, {kFrame, false}, {kCommon | kHandler, true}},
    {"Sceneless", kSerial | kHostSystemSceneless, {kCommonEveryGet | kCommon | kCommonInterface, false},
     {kCommonEveryGet, false}, {kFrame | kFrameInterface, false}, {kCommon | kCommonInterface, true}},
    {"SceneAndHeadless", kSerial | kHostSystemSceneless | kHostSystemHeadless, {kCommonEveryGet | kCommon, false},
     {kCommonEveryGet, false}, {kFrame, false}, {kCommon, true}},
};
const FlagCombination &kPlain = kCombinations[0];

// getHandlerCallbacks reports this same text, although it names getCallbacks, so a single constant
// serves both.
const char kNoGlobalFunc[] = "LWPPlugin::getCallbacks() : globalFunc not initialized!";

std::string failureText(const std::string &name) {
  for (const ServiceRow &row : kServices)
    if (name == row.name) return row.failureText;
  return "(no text for " + name + ")";
}

// The module as loaded, with the host's lookup function handed over, and left as loaded again.
class ServiceTableTest : public HostTest {
protected:
  // Used by SetUp and again for every round of the refusal test. The handover follows the reset,
  // so whatever the reset clears, the lookup function is in place afterwards.
  static void load() {
    LWPPluginTestSeam::resetToLoadState();
    LWPPlugin::keepGlobalFunc(&ServiceRegistry::lookup);
  }
  void SetUp() override { load(); }
  // The module's state is static and outlives the fixture, so it is reset here before the base
  // class tears down; otherwise counts and slots would carry over into the next test.
  void TearDown() override {
    LWPPluginTestSeam::resetToLoadState();
    HostTest::TearDown();
  }
};

class ServiceTableFlags : public ServiceTableTest, public testing::WithParamInterface<FlagCombination> {};

} // namespace

TEST_P(ServiceTableFlags, InstanceLifeFollowsTheGoldenJournal) {
  const FlagCombination &c = GetParam();
  const std::int32_t handlerHolders = (c.systemWord & kHostSystemSceneless) ? 0 : 1;
  host.setSystemWord(c.systemWord);

  EXPECT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  EXPECT_EQ(host.journalText(), journalOf(c.firstCreate));
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 1);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), handlerHolders);
  host.clearJournal();

  EXPECT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  EXPECT_EQ(host.journalText(), journalOf(c.secondCreate));
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 2);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 2 * handlerHolders);
  host.clearJournal();

  EXPECT_EQ(LWPPlugin::getFrameCallbacks(), nullptr);
  EXPECT_EQ(host.journalText(), journalOf(c.newTime));
  host.clearJournal();

  LWPPlugin::releaseHandlerCallbacks();
  EXPECT_EQ(host.journalText(), "");
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 1);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), handlerHolders);

  LWPPlugin::releaseHandlerCallbacks();
  EXPECT_EQ(host.journalText(), journalOf(c.destroyLast));
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 0);
}

TEST_P(ServiceTableFlags, RefusalOfEachServiceInTurnLeavesNothingHeld) {
  const FlagCombination &c = GetParam();
  const std::vector<ServiceLookup> asked = lookupsOf(c.firstCreate);
  for (std::size_t refused = 0; refused < asked.size(); ++refused) {
    const std::string &name = asked[refused].name;
    SCOPED_TRACE(name);
    load();
    ServiceRegistry refusing;
    refusing.setSystemWord(c.systemWord);
    refusing.refuse(name);

    const char *text = LWPPlugin::getHandlerCallbacks();
    EXPECT_STREQ(text, failureText(name).c_str());
    // Everything up to the refused service, nothing after it, then what was acquired goes back in order.
    std::string expected;
    for (std::size_t i = 0; i <= refused; ++i) expected += line(asked[i].name, asked[i].useCode);
    for (std::size_t i = 0; i < refused; ++i)
      if (asked[i].useCode == kHostUseAcquire) expected += line(asked[i].name, kHostUseGiveBack);
    EXPECT_EQ(refusing.journalText(), expected);
    EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
    EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 0);
    for (const ServiceRow &service : kServices) EXPECT_FALSE(refusing.held(service.name)) << service.name;

    // The next create finds nothing held and acquires the whole set.
    refusing.refuseNothing();
    refusing.clearJournal();
    EXPECT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
    EXPECT_EQ(refusing.journalText(), journalOf(c.firstCreate));
    LWPPlugin::releaseHandlerCallbacks();
    refusing.shutDown();
    expectNoHostViolations(refusing);
  }
}

// The lambda's result becomes the last part of the test name, as in a name ending in /Headless, so
// the row names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(FlagCombinations, ServiceTableFlags, testing::ValuesIn(kCombinations),
                         [](const testing::TestParamInfo<FlagCombination> &info) { return info.param.name; });

TEST_F(ServiceTableTest, CreateBeforeTheHandlerActivationAsksForNothing) {
  // Takes back the handover made by SetUp, which leaves the module as it is before activation.
  LWPPlugin::keepGlobalFunc(nullptr);
  EXPECT_STREQ(LWPPlugin::getHandlerCallbacks(), kNoGlobalFunc);
  EXPECT_STREQ(LWPPlugin::getCallbacks(), kNoGlobalFunc);
  // A release after the failed creates must not push the counts below zero or reach for the host.
  LWPPlugin::releaseHandlerCallbacks();
  EXPECT_TRUE(host.journal().empty());
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 0);
}

TEST_F(ServiceTableTest, EachSlotHoldsItsServiceUntilGivenBack) {
  ASSERT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  for (const ServiceRow &row : kServices) EXPECT_EQ(LWPPlugin::slot(row.slot), host.answer(row.name)) << row.name;
  EXPECT_EQ(LWPPluginTestSeam::localeValue(), ServiceRegistry::kDefaultLocale);
  EXPECT_EQ(LWPPluginTestSeam::productValue(), ServiceRegistry::kDefaultProduct);
  EXPECT_EQ(LWPPluginTestSeam::systemWord(), ServiceRegistry::kDefaultSystemWord);

  LWPPlugin::releaseHandlerCallbacks();
  // A service looked up for use now is never given back: its slot keeps the host's answer.
  for (const ServiceRow &row : kServices)
    EXPECT_EQ(LWPPlugin::slot(row.slot), row.useCode == kHostUseNow ? host.answer(row.name) : nullptr) << row.name;
}

TEST_F(ServiceTableTest, FlagsAreTheirBitsOfTheLatestSystemWord) {
  struct Case {
    std::uint32_t systemWord;
    // Both expected values are the masked bit in its place, 0x10000000 or 0x20000000, and not 0 or
    // 1.
    std::uint32_t sceneless;
    std::uint32_t headless;
  };
  // The last row has all bits set except the two flags and follows the row with both flags set, so
  // it catches a mask that is too wide as well as a flag that sticks from an earlier create.
  const Case cases[] = {
      {0x00012345, 0, 0},
      {0x10000001, 0x10000000, 0},
      {0x20000001, 0, 0x20000000},
      {0x30000001, 0x10000000, 0x20000000},
      {0xCFFFFFFF, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.systemWord);
    host.setSystemWord(c.systemWord);
    ASSERT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
    EXPECT_EQ(LWPPluginTestSeam::systemWord(), c.systemWord);
    EXPECT_EQ(LWPPluginTestSeam::sceneless(), c.sceneless);
    EXPECT_EQ(LWPPluginTestSeam::headless(), c.headless);
    // Releasing in each round lets the next create start without a holder.
    LWPPlugin::releaseHandlerCallbacks();
  }
}

// A sceneless create asks for no per-frame records, yet the time and compositing slots must be
// readable. They point at zeroed records that are not the host's, one for each slot.
TEST_F(ServiceTableTest, ScenelessTimeRecordReadsZeroUntilANewTime) {
  host.setSystemWord(kSerial | kHostSystemSceneless);
  ASSERT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);

  const void *timeRecord = LWPPlugin::slot(Slot::timeInfo);
  const void *compositingRecord = LWPPlugin::slot(Slot::compositingInfo);
  ASSERT_NE(timeRecord, nullptr);
  ASSERT_NE(compositingRecord, nullptr);
  EXPECT_NE(timeRecord, compositingRecord);
  EXPECT_NE(timeRecord, host.answer("LW Time Info"));
  const unsigned char zeros[16] = {};
  EXPECT_EQ(std::memcmp(timeRecord, zeros, 16), 0);
  EXPECT_EQ(std::memcmp(compositingRecord, zeros, 16), 0);
  // Starts at a value other than zero, so that the 0.0 expected below can only come from the
  // record's first eight bytes.
  double time = -1.0;
  std::memcpy(&time, timeRecord, sizeof time);
  EXPECT_EQ(time, 0.0);
  EXPECT_EQ(LWPPlugin::slot(Slot::backdropInfo), nullptr);
  EXPECT_EQ(LWPPlugin::slot(Slot::boneInfo), nullptr);

  // A new time asks the host even so, and its records replace the stand-ins.
  ASSERT_EQ(LWPPlugin::getFrameCallbacks(), nullptr);
  EXPECT_EQ(LWPPlugin::slot(Slot::timeInfo), host.answer("LW Time Info"));
  EXPECT_EQ(LWPPlugin::slot(Slot::compositingInfo), host.answer("LW Compositing Info"));
  LWPPlugin::releaseHandlerCallbacks();
}

TEST_F(ServiceTableTest, HeadlessNeverAsksForAnInterfaceService) {
  std::set<std::string> interfaceServices;
  for (const ServiceRow &row : kServices)
    if (row.group & kInterfaceGroups) interfaceServices.insert(row.name);
  ASSERT_EQ(interfaceServices.size(), 13u);
  host.setSystemWord(kSerial | kHostSystemHeadless);
  EXPECT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  EXPECT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  EXPECT_EQ(LWPPlugin::getFrameCallbacks(), nullptr);
  EXPECT_EQ(LWPPlugin::slot(Slot::xPanel), nullptr);
  EXPECT_EQ(LWPPlugin::slot(Slot::interfaceInfo), nullptr);
  EXPECT_EQ(LWPPlugin::slot(Slot::commandInterface), nullptr);
  LWPPlugin::releaseHandlerCallbacks();
  LWPPlugin::releaseHandlerCallbacks();
  ASSERT_FALSE(host.journal().empty());
  for (const ServiceLookup &lookup : host.journal())
    EXPECT_EQ(interfaceServices.count(lookup.name), 0u) << lookup.useCode << ' ' << lookup.name;
}

TEST_F(ServiceTableTest, RefusedPerFrameLookupOfASecondCreateKeepsTheFirstInstancesSet) {
  host.refuse("LW Time Info", 2);
  ASSERT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  const void *timeRecord = LWPPlugin::slot(Slot::timeInfo);
  host.clearJournal();

  EXPECT_STREQ(LWPPlugin::getHandlerCallbacks(), "Couldn't get Time Info");
  EXPECT_EQ(host.journalText(), "0 Locale Info\n0 Product Info\n0 System ID\n0 LW Backdrop Info 2\n"
                                "0 LW Compositing Info\n0 LW Fog Info\n0 LW Scene Info 3\n0 LW Time Info\n");
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 1);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 1);
  // The first instance still reads the record it had; a refusal never empties a slot.
  EXPECT_EQ(LWPPlugin::slot(Slot::timeInfo), timeRecord);
  EXPECT_STREQ(LWPPlugin::getFrameCallbacks(), "Couldn't get Time Info");
  EXPECT_EQ(LWPPlugin::slot(Slot::timeInfo), timeRecord);
  host.clearJournal();

  LWPPlugin::releaseHandlerCallbacks();
  EXPECT_EQ(host.journalText(), journalOf(kPlain.destroyLast));
}

TEST_F(ServiceTableTest, ReleaseWithoutAnInstanceNeitherGivesBackNorUnbalancesTheCounts) {
  LWPPlugin::releaseHandlerCallbacks();
  LWPPlugin::releaseCallbacks();
  EXPECT_TRUE(host.journal().empty());
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 0);

  ASSERT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  EXPECT_EQ(host.journalText(), journalOf(kPlain.firstCreate));
  LWPPlugin::releaseHandlerCallbacks();
}

TEST_F(ServiceTableTest, LostLookupFunctionReadsAsARefusal) {
  ASSERT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  const void *backdrop = LWPPlugin::slot(Slot::backdropInfo);
  // Removes the function while an instance is alive. The new time then reports its first service,
  // LW Backdrop Info 2, as refused rather than giving the text for a missing function, and the
  // slot keeps its record.
  LWPPlugin::keepGlobalFunc(nullptr);
  EXPECT_STREQ(LWPPlugin::getFrameCallbacks(), "Couldn't get Backdrop Info");
  EXPECT_EQ(LWPPlugin::slot(Slot::backdropInfo), backdrop);
  // Has to be restored before the release, which gives the acquired services back through this
  // same function.
  LWPPlugin::keepGlobalFunc(&ServiceRegistry::lookup);
  LWPPlugin::releaseHandlerCallbacks();
}
