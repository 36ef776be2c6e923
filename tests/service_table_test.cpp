// The host service table against a strict stand-in host: the whole journal of an instance's life in each
// combination of the two flags, refusal of every service in turn, and the edge cases of the table.

#include "tests/plugin_test_seam.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host_test.h"

namespace {

using Slot = LWPPlugin::Slot;

// Golden journals, one lookup a line: the use code, then the service name.

const char kPlainFirstCreate[] = R"(
0 Locale Info
0 Product Info
0 System ID
1 Channel Info 2
1 Directory Info
1 LWM: Dynamic Conversion
1 LWM: Dynamic Request 2
1 Animation Envelopes
1 File IO
1 LW Image List 3
1 Image Utility
1 Instance Update
1 Info Messages 2
1 MultiThreading Utilities
1 Scene Objects 4
1 Surface Functions 2
1 Texture Functions 2
1 LWVParmFuncs 2
1 Color Picker
1 File Request 2
1 File Request
1 File Type Pattern
1 LWPanelServices
1 Preview Functions
1 RasterServices
1 LWShelfFuncs
1 SurfaceEditor Functions
1 Texture Editor 2
1 LWXPanel
0 LW Backdrop Info 2
0 LW Compositing Info
0 LW Fog Info
0 LW Scene Info 3
0 LW Time Info
0 LW Interface Info 3
1 LW Bone Info 3
1 LW Camera Info 2
1 Global Memory
1 LW Item Info 3
1 LW Light Info 3
1 LW Object Info 4
1 Particle Services
1 LW Command Interface
)";

// The second create runs while the first instance still lives, so only the nine lookups with use
// code 0 come again. The 34 services acquired with use code 1 are already held and are not asked
// for a second time.
const char kPlainSecondCreate[] = R"(
0 Locale Info
0 Product Info
0 System ID
0 LW Backdrop Info 2
0 LW Compositing Info
0 LW Fog Info
0 LW Scene Info 3
0 LW Time Info
0 LW Interface Info 3
)";

// These are the last six lines of the second create. The Locale, Product and System ID lookups
// belong to a create alone and do not come with a new time.
const char kPlainNewTime[] = R"(
0 LW Backdrop Info 2
0 LW Compositing Info
0 LW Fog Info
0 LW Scene Info 3
0 LW Time Info
0 LW Interface Info 3
)";

// One line for each use code 1 line of the first create, in the order of acquisition and not
// reversed: Channel Info 2 goes back first, LW Command Interface last. The lookups with use code 0
// have no counterpart here.
const char kPlainDestroyLast[] = R"(
2 Channel Info 2
2 Directory Info
2 LWM: Dynamic Conversion
2 LWM: Dynamic Request 2
2 Animation Envelopes
2 File IO
2 LW Image List 3
2 Image Utility
2 Instance Update
2 Info Messages 2
2 MultiThreading Utilities
2 Scene Objects 4
2 Surface Functions 2
2 Texture Functions 2
2 LWVParmFuncs 2
2 Color Picker
2 File Request 2
2 File Request
2 File Type Pattern
2 LWPanelServices
2 Preview Functions
2 RasterServices
2 LWShelfFuncs
2 SurfaceEditor Functions
2 Texture Editor 2
2 LWXPanel
2 LW Bone Info 3
2 LW Camera Info 2
2 Global Memory
2 LW Item Info 3
2 LW Light Info 3
2 LW Object Info 4
2 Particle Services
2 LW Command Interface
)";

// Thirteen lookups fewer than the plain create, 30 instead of 43: the eleven from Color Picker to
// LWXPanel, LW Interface Info 3 and LW Command Interface. The others keep their relative order.
const char kHeadlessFirstCreate[] = R"(
0 Locale Info
0 Product Info
0 System ID
1 Channel Info 2
1 Directory Info
1 LWM: Dynamic Conversion
1 LWM: Dynamic Request 2
1 Animation Envelopes
1 File IO
1 LW Image List 3
1 Image Utility
1 Instance Update
1 Info Messages 2
1 MultiThreading Utilities
1 Scene Objects 4
1 Surface Functions 2
1 Texture Functions 2
1 LWVParmFuncs 2
0 LW Backdrop Info 2
0 LW Compositing Info
0 LW Fog Info
0 LW Scene Info 3
0 LW Time Info
1 LW Bone Info 3
1 LW Camera Info 2
1 Global Memory
1 LW Item Info 3
1 LW Light Info 3
1 LW Object Info 4
1 Particle Services
)";

const char kHeadlessSecondCreate[] = R"(
0 Locale Info
0 Product Info
0 System ID
0 LW Backdrop Info 2
0 LW Compositing Info
0 LW Fog Info
0 LW Scene Info 3
0 LW Time Info
)";

const char kHeadlessNewTime[] = R"(
0 LW Backdrop Info 2
0 LW Compositing Info
0 LW Fog Info
0 LW Scene Info 3
0 LW Time Info
)";

// Gives back the 22 services that a headless create acquires. A line for Color Picker or LW
// Command Interface would return something that was not taken.
const char kHeadlessDestroyLast[] = R"(
2 Channel Info 2
2 Directory Info
2 LWM: Dynamic Conversion
2 LWM: Dynamic Request 2
2 Animation Envelopes
2 File IO
2 LW Image List 3
2 Image Utility
2 Instance Update
2 Info Messages 2
2 MultiThreading Utilities
2 Scene Objects 4
2 Surface Functions 2
2 Texture Functions 2
2 LWVParmFuncs 2
2 LW Bone Info 3
2 LW Camera Info 2
2 Global Memory
2 LW Item Info 3
2 LW Light Info 3
2 LW Object Info 4
2 Particle Services
)";

// The create ends after LWXPanel: with the sceneless flag it asks neither for the per-frame
// records nor for the services from LW Bone Info 3 on, which leaves 29 of the 43 lookups.
const char kScenelessFirstCreate[] = R"(
0 Locale Info
0 Product Info
0 System ID
1 Channel Info 2
1 Directory Info
1 LWM: Dynamic Conversion
1 LWM: Dynamic Request 2
1 Animation Envelopes
1 File IO
1 LW Image List 3
1 Image Utility
1 Instance Update
1 Info Messages 2
1 MultiThreading Utilities
1 Scene Objects 4
1 Surface Functions 2
1 Texture Functions 2
1 LWVParmFuncs 2
1 Color Picker
1 File Request 2
1 File Request
1 File Type Pattern
1 LWPanelServices
1 Preview Functions
1 RasterServices
1 LWShelfFuncs
1 SurfaceEditor Functions
1 Texture Editor 2
1 LWXPanel
)";

const char kScenelessSecondCreate[] = R"(
0 Locale Info
0 Product Info
0 System ID
)";

// The same six lines as in the plain case: the sceneless flag keeps these lookups out of a create
// but not out of a new time.
const char kScenelessNewTime[] = R"(
0 LW Backdrop Info 2
0 LW Compositing Info
0 LW Fog Info
0 LW Scene Info 3
0 LW Time Info
0 LW Interface Info 3
)";

const char kScenelessDestroyLast[] = R"(
2 Channel Info 2
2 Directory Info
2 LWM: Dynamic Conversion
2 LWM: Dynamic Request 2
2 Animation Envelopes
2 File IO
2 LW Image List 3
2 Image Utility
2 Instance Update
2 Info Messages 2
2 MultiThreading Utilities
2 Scene Objects 4
2 Surface Functions 2
2 Texture Functions 2
2 LWVParmFuncs 2
2 Color Picker
2 File Request 2
2 File Request
2 File Type Pattern
2 LWPanelServices
2 Preview Functions
2 RasterServices
2 LWShelfFuncs
2 SurfaceEditor Functions
2 Texture Editor 2
2 LWXPanel
)";

// Both reductions add up: no interface services and nothing for the scene, so only the first 18
// lookups remain, 15 of them acquisitions.
const char kSceneAndHeadlessFirstCreate[] = R"(
0 Locale Info
0 Product Info
0 System ID
1 Channel Info 2
1 Directory Info
1 LWM: Dynamic Conversion
1 LWM: Dynamic Request 2
1 Animation Envelopes
1 File IO
1 LW Image List 3
1 Image Utility
1 Instance Update
1 Info Messages 2
1 MultiThreading Utilities
1 Scene Objects 4
1 Surface Functions 2
1 Texture Functions 2
1 LWVParmFuncs 2
)";

const char kSceneAndHeadlessSecondCreate[] = R"(
0 Locale Info
0 Product Info
0 System ID
)";

// The headless flag still counts for a new time, so LW Interface Info 3 is left out, while the
// sceneless flag takes nothing away.
const char kSceneAndHeadlessNewTime[] = R"(
0 LW Backdrop Info 2
0 LW Compositing Info
0 LW Fog Info
0 LW Scene Info 3
0 LW Time Info
)";

const char kSceneAndHeadlessDestroyLast[] = R"(
2 Channel Info 2
2 Directory Info
2 LWM: Dynamic Conversion
2 LWM: Dynamic Request 2
2 Animation Envelopes
2 File IO
2 LW Image List 3
2 Image Utility
2 Instance Update
2 Info Messages 2
2 MultiThreading Utilities
2 Scene Objects 4
2 Surface Functions 2
2 Texture Functions 2
2 LWVParmFuncs 2
)";

// What the module reports when the host refuses a service.
struct FailureText {
  const char *name;
  const char *text;
};
// The texts are compared character by character. They have to be listed because they do not follow
// from the service names: MultiThreading Utilities is reported as Mutex Functions, and most
// version digits are dropped.
const FailureText kFailureTexts[] = {
    {"Locale Info", "Couldn't get Locale Info"},
    {"Product Info", "Couldn't get Product Info"},
    {"System ID", "Couldn't get System ID"},
    {"Channel Info 2", "Couldn't get Channel Info"},
    {"Directory Info", "Couldn't get Directory Info"},
    {"LWM: Dynamic Conversion", "Couldn't get Dynamic Conversion Funcsions"},
    {"LWM: Dynamic Request 2", "Couldn't get Dynamic Requestor Functions"},
    {"Animation Envelopes", "Couldn't get Envelops Functions"},
    {"File IO", "Couldn't get File IO Functions"},
    {"LW Image List 3", "Couldn't get Image List"},
    {"Image Utility", "Couldn't get Image Utilities"},
    {"Instance Update", "Couldn't get Instance Update Functions"},
    {"Info Messages 2", "Couldn't get Info Messages Functions"},
    {"MultiThreading Utilities", "Couldn't get Mutex Functions"},
    {"Scene Objects 4", "Couldn't get Object Functions"},
    {"Surface Functions 2", "Couldn't get Surface Functions"},
    {"Texture Functions 2", "Couldn't get Texture Functions"},
    {"LWVParmFuncs 2", "Couldn't get Variable Parameter Functions"},
    {"Color Picker", "Couldn't get Color Activate Function"},
    {"File Request 2", "Couldn't get File Request Activation Function"},
    {"File Request", "Couldn't get File Request Function"},
    {"File Type Pattern", "Couldn't get File Type Function"},
    {"LWPanelServices", "Couldn't get Panel Functions"},
    {"Preview Functions", "Couldn't get Preview Functions"},
    {"RasterServices", "Couldn't get Raster Functions"},
    {"LWShelfFuncs", "Couldn't get Shelf Functions"},
    {"SurfaceEditor Functions", "Couldn't get Surface Edit Functions"},
    {"Texture Editor 2", "Couldn't get Texture Edit Functions"},
    {"LWXPanel", "Couldn't get XPanel Functions"},
    {"LW Backdrop Info 2", "Couldn't get Backdrop Info"},
    {"LW Compositing Info", "Couldn't get Compositing Info"},
    {"LW Fog Info", "Couldn't get Fog Info"},
    {"LW Scene Info 3", "Couldn't get Scene Info"},
    {"LW Time Info", "Couldn't get Time Info"},
    {"LW Interface Info 3", "Couldn't get Interface Info"},
    {"LW Bone Info 3", "Couldn't get Bone Info"},
    {"LW Camera Info 2", "Couldn't get Camera Info"},
    {"Global Memory", "Couldn't get Global Pool"},
    {"LW Item Info 3", "Couldn't get Item Info"},
    {"LW Light Info 3", "Couldn't get Light Info"},
    {"LW Object Info 4", "Couldn't get Object Info"},
    {"Particle Services", "Couldn't get Particle Functions"},
    {"LW Command Interface", "Couldn't get LW Command Interface"},
};

// The slot of each service, and whether it keeps the host's answer after the last release (the services
// looked up for use now are never given back).
struct SlotRow {
  Slot slot;
  const char *name;
  // True for the nine rows whose golden lookups have use code 0, false for the 34 that are
  // acquired with 1 and returned with 2.
  bool keptAfterRelease;
};
const SlotRow kSlots[] = {
    {Slot::localeInfo, "Locale Info", true},
    {Slot::productInfo, "Product Info", true},
    {Slot::systemId, "System ID", true},
    {Slot::channelInfo, "Channel Info 2", false},
    {Slot::directoryInfo, "Directory Info", false},
    {Slot::dynamicConversion, "LWM: Dynamic Conversion", false},
    {Slot::dynamicRequest, "LWM: Dynamic Request 2", false},
    {Slot::animationEnvelopes, "Animation Envelopes", false},
    {Slot::fileIo, "File IO", false},
    {Slot::imageList, "LW Image List 3", false},
    {Slot::imageUtility, "Image Utility", false},
    {Slot::instanceUpdate, "Instance Update", false},
    {Slot::infoMessages, "Info Messages 2", false},
    {Slot::multiThreading, "MultiThreading Utilities", false},
    {Slot::sceneObjects, "Scene Objects 4", false},
    {Slot::surfaceFunctions, "Surface Functions 2", false},
    {Slot::textureFunctions, "Texture Functions 2", false},
    {Slot::vparmFuncs, "LWVParmFuncs 2", false},
    {Slot::colorPicker, "Color Picker", false},
    {Slot::fileRequest2, "File Request 2", false},
    {Slot::fileRequest, "File Request", false},
    {Slot::fileTypePattern, "File Type Pattern", false},
    {Slot::panelServices, "LWPanelServices", false},
    {Slot::previewFunctions, "Preview Functions", false},
    {Slot::rasterServices, "RasterServices", false},
    {Slot::shelfFuncs, "LWShelfFuncs", false},
    {Slot::surfaceEditor, "SurfaceEditor Functions", false},
    {Slot::textureEditor, "Texture Editor 2", false},
    {Slot::xPanel, "LWXPanel", false},
    {Slot::backdropInfo, "LW Backdrop Info 2", true},
    {Slot::compositingInfo, "LW Compositing Info", true},
    {Slot::fogInfo, "LW Fog Info", true},
    {Slot::sceneInfo, "LW Scene Info 3", true},
    {Slot::timeInfo, "LW Time Info", true},
    {Slot::interfaceInfo, "LW Interface Info 3", true},
    {Slot::boneInfo, "LW Bone Info 3", false},
    {Slot::cameraInfo, "LW Camera Info 2", false},
    {Slot::globalMemory, "Global Memory", false},
    {Slot::itemInfo, "LW Item Info 3", false},
    {Slot::lightInfo, "LW Light Info 3", false},
    {Slot::objectInfo, "LW Object Info 4", false},
    {Slot::particleServices, "Particle Services", false},
    {Slot::commandInterface, "LW Command Interface", false},
};

// Serial bits beside the flags, which the flags must ignore.
constexpr std::uint32_t kSerial = 0x00012345;

// One row of the parameterized tests: the system word the host will answer with, and the journal
// expected from each step of an instance's life under that word.
struct FlagCombination {
  const char *name;
  std::uint32_t systemWord;
  const char *firstCreate;
  const char *secondCreate;
  // Expected from getFrameCallbacks while two instances are alive.
  const char *newTime;
  // Expected from the second of two releases; the first one must leave the journal empty.
  const char *destroyLast;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const FlagCombination &c, std::ostream *os) { *os << c.name; }

const FlagCombination kCombinations[] = {
    {"Plain", kSerial, kPlainFirstCreate, kPlainSecondCreate, kPlainNewTime, kPlainDestroyLast},
    {"Headless", kSerial | kHostSystemHeadless, kHeadlessFirstCreate, kHeadlessSecondCreate, kHeadlessNewTime,
     kHeadlessDestroyLast},
    {"Sceneless", kSerial | kHostSystemSceneless, kScenelessFirstCreate, kScenelessSecondCreate,
     kScenelessNewTime, kScenelessDestroyLast},
    {"SceneAndHeadless", kSerial | kHostSystemSceneless | kHostSystemHeadless, kSceneAndHeadlessFirstCreate,
     kSceneAndHeadlessSecondCreate, kSceneAndHeadlessNewTime, kSceneAndHeadlessDestroyLast},
};

// getHandlerCallbacks reports this same text, although it names getCallbacks, so a single constant
// serves both.
const char kNoGlobalFunc[] = "LWPPlugin::getCallbacks() : globalFunc not initialized!";

// A golden journal as the host writes it: without the line break that opens the literal.
std::string journal(const char *golden) { return golden + 1; }

// Parses a golden journal back into entries, so that the refusal test can walk it by index. "1
// File IO" becomes the name "File IO" (from index 2) with use code 1, which relies on a use code
// of one digit followed by one space.
std::vector<ServiceLookup> lookups(const char *golden) {
  std::vector<ServiceLookup> entries;
  // journal() has to strip the opening line break first: an empty first line would make substr(2)
  // throw std::out_of_range.
  std::istringstream lines(journal(golden));
  std::string line;
  while (std::getline(lines, line)) entries.push_back({line.substr(2), std::stoi(line.substr(0, 1))});
  return entries;
}

// The reverse of lookups for one entry, in the host's journal format: "File IO" with use code 2
// becomes "2 File IO" and a line break.
std::string line(const std::string &name, std::int32_t useCode) {
  return std::to_string(useCode) + ' ' + name + '\n';
}

std::string failureText(const std::string &name) {
  for (const FailureText &entry : kFailureTexts)
    if (name == entry.name) return entry.text;
  // A service missing from the table yields a text that matches no report, so the comparison fails
  // and its message names the service to add.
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

// Walks two creates, a new time and two releases. The journal is cleared after each step that logs
// something, so each comparison sees the lookups of its own step. A null return means success; a
// failure returns its text.
TEST_P(ServiceTableFlags, InstanceLifeFollowsTheGoldenJournal) {
  const FlagCombination &c = GetParam();
  // A sceneless create takes no handler set, so the handler count stays at 0 while the common
  // count still rises to 1 and 2.
  const std::int32_t handlerHolders = (c.systemWord & kHostSystemSceneless) ? 0 : 1;
  // Must come before the create, which reads the System ID and chooses its set of services by the
  // flags in it.
  host.setSystemWord(c.systemWord);

  EXPECT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  EXPECT_EQ(host.journalText(), journal(c.firstCreate));
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 1);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), handlerHolders);
  host.clearJournal();

  EXPECT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  EXPECT_EQ(host.journalText(), journal(c.secondCreate));
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 2);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 2 * handlerHolders);
  host.clearJournal();

  EXPECT_EQ(LWPPlugin::getFrameCallbacks(), nullptr);
  EXPECT_EQ(host.journalText(), journal(c.newTime));
  host.clearJournal();

  // One instance is still alive, so the counts fall from 2 to 1 and the host hears nothing. That
  // they fall to exactly 1 also shows that the new time before it took no count.
  LWPPlugin::releaseHandlerCallbacks();
  EXPECT_EQ(host.journalText(), "");
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 1);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), handlerHolders);

  // The last holder leaves, and only now do the acquired services go back.
  LWPPlugin::releaseHandlerCallbacks();
  EXPECT_EQ(host.journalText(), journal(c.destroyLast));
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 0);
}

// Repeats the first create once for each service it asks for, with a different one refused each
// time. A failed create must return what it took and leave the module able to start over.
TEST_P(ServiceTableFlags, RefusalOfEachServiceInTurnLeavesNothingHeld) {
  const FlagCombination &c = GetParam();
  // The rounds come from the golden journal itself, so a service added there is covered here
  // without further change.
  const std::vector<ServiceLookup> asked = lookups(c.firstCreate);
  for (std::size_t refused = 0; refused < asked.size(); ++refused) {
    const std::string &name = asked[refused].name;
    SCOPED_TRACE(name);
    load();
    // A fresh host for each round, beside the fixture's own. The lookup function handed over
    // carries no object, so the module's calls must reach this registry for the journal below to
    // match.
    ServiceRegistry refusing;
    refusing.setSystemWord(c.systemWord);
    refusing.refuse(name);

    const char *text = LWPPlugin::getHandlerCallbacks();
    EXPECT_STREQ(text, failureText(name).c_str());
    // Everything up to the refused service, nothing after it, then what was acquired goes back in order.
    std::string expected;
    // The bound includes the refused service, because the host logs the request even when it
    // refuses. With Directory Info refused, this gives five lines: the three lookups with use code
    // 0, Channel Info 2 and Directory Info.
    for (std::size_t i = 0; i <= refused; ++i) expected += line(asked[i].name, asked[i].useCode);
    // This bound leaves the refused service out, since it was never acquired. With Directory Info
    // refused, only "2 Channel Info 2" follows; with Locale Info refused, nothing does.
    for (std::size_t i = 0; i < refused; ++i)
      if (asked[i].useCode == kHostUseAcquire) expected += line(asked[i].name, kHostUseGiveBack);
    EXPECT_EQ(refusing.journalText(), expected);
    EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
    EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 0);
    // Goes through the whole text table and not just the services asked for, so it also covers
    // those that this flag combination skips.
    for (const FailureText &service : kFailureTexts) EXPECT_FALSE(refusing.held(service.name)) << service.name;

    // The next create finds nothing held and acquires the whole set.
    refusing.refuseNothing();
    // Drops the lines of the failed create, so that the comparison below sees the retry alone.
    refusing.clearJournal();
    EXPECT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
    EXPECT_EQ(refusing.journalText(), journal(c.firstCreate));
    // The release has to come before shutDown, while the host can still take the services back.
    // The violations are checked here because this registry ends with the round.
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
  // Compares the pointers themselves. All 43 slots are expected to be filled, which relies on a
  // default system word with neither flag set, since either flag would leave some slots without
  // the host's answer.
  for (const SlotRow &row : kSlots) EXPECT_EQ(LWPPlugin::slot(row.slot), host.answer(row.name)) << row.name;
  EXPECT_EQ(LWPPluginTestSeam::localeValue(), ServiceRegistry::kDefaultLocale);
  EXPECT_EQ(LWPPluginTestSeam::productValue(), ServiceRegistry::kDefaultProduct);
  EXPECT_EQ(LWPPluginTestSeam::systemWord(), ServiceRegistry::kDefaultSystemWord);

  LWPPlugin::releaseHandlerCallbacks();
  // Slots given back read null, so a stale pointer cannot be used after the last release; the nine
  // others still point at the host's answer.
  for (const SlotRow &row : kSlots)
    EXPECT_EQ(LWPPlugin::slot(row.slot), row.keptAfterRelease ? host.answer(row.name) : nullptr) << row.name;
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
  const std::set<std::string> interfaceServices = {
      "Color Picker",      "File Request 2",          "File Request",     "File Type Pattern",   "LWPanelServices",
      "Preview Functions", "RasterServices",          "LWShelfFuncs",     "SurfaceEditor Functions",
      "Texture Editor 2",  "LWXPanel",                "LW Interface Info 3", "LW Command Interface",
  };
  host.setSystemWord(kSerial | kHostSystemHeadless);
  // The journal is not cleared anywhere in this test, so the loop at the end covers both creates,
  // the new time and both releases.
  EXPECT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  EXPECT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  EXPECT_EQ(LWPPlugin::getFrameCallbacks(), nullptr);
  EXPECT_EQ(LWPPlugin::slot(Slot::xPanel), nullptr);
  EXPECT_EQ(LWPPlugin::slot(Slot::interfaceInfo), nullptr);
  EXPECT_EQ(LWPPlugin::slot(Slot::commandInterface), nullptr);
  LWPPlugin::releaseHandlerCallbacks();
  LWPPlugin::releaseHandlerCallbacks();
  // Without this, an empty journal would let the loop below pass without checking anything.
  ASSERT_FALSE(host.journal().empty());
  for (const ServiceLookup &lookup : host.journal())
    EXPECT_EQ(interfaceServices.count(lookup.name), 0u) << lookup.useCode << ' ' << lookup.name;
}

TEST_F(ServiceTableTest, RefusedPerFrameLookupOfASecondCreateKeepsTheFirstInstancesSet) {
  // The 2 refuses from the second lookup on: the first create still gets its record, while the
  // second create and the later new time are both turned down.
  host.refuse("LW Time Info", 2);
  ASSERT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  const void *timeRecord = LWPPlugin::slot(Slot::timeInfo);
  host.clearJournal();

  EXPECT_STREQ(LWPPlugin::getHandlerCallbacks(), "Couldn't get Time Info");
  // The create stops at the refused service, so LW Interface Info 3 is not asked for. No line with
  // use code 2 follows, because the first instance still holds the acquired set.
  EXPECT_EQ(host.journalText(), "0 Locale Info\n0 Product Info\n0 System ID\n0 LW Backdrop Info 2\n"
                                "0 LW Compositing Info\n0 LW Fog Info\n0 LW Scene Info 3\n0 LW Time Info\n");
  // The failed create leaves no count of its own behind; both counts stay at the first instance's
  // 1.
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 1);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 1);
  // The first instance still reads the record it had; a refusal never empties a slot.
  EXPECT_EQ(LWPPlugin::slot(Slot::timeInfo), timeRecord);
  EXPECT_STREQ(LWPPlugin::getFrameCallbacks(), "Couldn't get Time Info");
  EXPECT_EQ(LWPPlugin::slot(Slot::timeInfo), timeRecord);
  host.clearJournal();

  // A single release returns the whole set. Had the failed create left a count, this journal would
  // be empty.
  LWPPlugin::releaseHandlerCallbacks();
  EXPECT_EQ(host.journalText(), journal(kPlainDestroyLast));
}

// Surplus releases must stop at zero. With a count below zero, the next create would not see
// itself as the first holder, which is why the full first journal is expected afterwards.
TEST_F(ServiceTableTest, ReleaseWithoutAnInstanceNeitherGivesBackNorUnbalancesTheCounts) {
  LWPPlugin::releaseHandlerCallbacks();
  LWPPlugin::releaseCallbacks();
  EXPECT_TRUE(host.journal().empty());
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
  EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 0);

  ASSERT_EQ(LWPPlugin::getHandlerCallbacks(), nullptr);
  EXPECT_EQ(host.journalText(), journal(kPlainFirstCreate));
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
