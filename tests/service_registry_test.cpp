// The stand-in host's service registry: what it answers, what it journals, and the contract it enforces.

#include "host/service_registry.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/host_test.h"

namespace {

// Every service that the module asks for.
const char *const kModuleServices[] = {
    "Locale Info",          "Product Info",         "System ID",               "Channel Info 2",
    "Directory Info",       "LWM: Dynamic Conversion", "LWM: Dynamic Request 2", "Animation Envelopes",
    "File IO",              "LW Image List 3",      "Image Utility",           "Instance Update",
    "Info Messages 2",      "MultiThreading Utilities", "Scene Objects 4",     "Surface Functions 2",
    "Texture Functions 2",  "LWVParmFuncs 2",       "Color Picker",            "File Request 2",
    "File Request",         "File Type Pattern",    "LWPanelServices",         "Preview Functions",
    "RasterServices",       "LWShelfFuncs",         "SurfaceEditor Functions", "Texture Editor 2",
    "LWXPanel",             "LW Backdrop Info 2",   "LW Compositing Info",     "LW Fog Info",
    "LW Scene Info 3",      "LW Time Info",         "LW Interface Info 3",     "LW Bone Info 3",
    "LW Camera Info 2",     "Global Memory",        "LW Item Info 3",          "LW Light Info 3",
    "LW Object Info 4",     "Particle Services",    "LW Command Interface",
};

// Names no host: the static lookup goes to whichever registry is current, so this serves the
// fixture's host and the local ones below alike. The use code is a plain integer so that a test
// can also pass one the host does not know, such as 3.
void *ask(const char *name, std::int32_t useCode) { return ServiceRegistry::lookup(name, useCode); }

// Some answers are plain words carried in the pointer, such as the locale or the system word. They
// are compared as integers and must not be dereferenced.
std::uintptr_t word(const void *answer) { return reinterpret_cast<std::uintptr_t>(answer); }

} // namespace

TEST_F(HostTest, AnswersEveryServiceOfTheModuleWithADistinctAnswer) {
  std::set<const void *> answers;
  for (const char *name : kModuleServices) {
    const void *answer = ask(name, kHostUseNow);
    EXPECT_NE(answer, nullptr) << name;
    EXPECT_EQ(answer, host.answer(name)) << name;
    answers.insert(answer);
  }
  // The set drops duplicates, so its size equals the number of names only if no two services share
  // an answer.
  EXPECT_EQ(answers.size(), std::size(kModuleServices));
  EXPECT_EQ(word(host.answer("Locale Info")), ServiceRegistry::kDefaultLocale);
  EXPECT_EQ(word(host.answer("Product Info")), ServiceRegistry::kDefaultProduct);
  EXPECT_EQ(word(host.answer("System ID")), ServiceRegistry::kDefaultSystemWord);
  // A test that configures nothing thus gets a host with neither the sceneless nor the headless
  // bit set.
  EXPECT_EQ(ServiceRegistry::kDefaultSystemWord & (kHostSystemSceneless | kHostSystemHeadless), 0u);
}

TEST_F(HostTest, JournalsEveryLookupInOrderRefusedOnesToo) {
  host.refuse("LW Fog Info");
  ask("LW Time Info", kHostUseNow);
  ask("Channel Info 2", kHostUseAcquire);
  ask("LW Fog Info", kHostUseNow);
  // Besides adding the third use code to the journal, this balances the acquisition above; a
  // service still held at shutdown is a violation and would fail the test.
  ask("Channel Info 2", kHostUseGiveBack);
  const std::vector<ServiceLookup> expected = {
      {"LW Time Info", 0}, {"Channel Info 2", 1}, {"LW Fog Info", 0}, {"Channel Info 2", 2}};
  EXPECT_EQ(host.journal(), expected);
  EXPECT_EQ(host.journalText(), "0 LW Time Info\n1 Channel Info 2\n0 LW Fog Info\n2 Channel Info 2\n");
  host.clearJournal();
  EXPECT_TRUE(host.journal().empty());
}

TEST_F(HostTest, RefusesFromTheNthRequestOnAndNeverAGiveBack) {
  // The 3 is the first request to be refused: requests one and two are answered, three and every
  // later one get null.
  host.refuse("LW Time Info", 3);
  EXPECT_NE(ask("LW Time Info", kHostUseNow), nullptr);
  EXPECT_NE(ask("LW Time Info", kHostUseNow), nullptr);
  EXPECT_EQ(ask("LW Time Info", kHostUseNow), nullptr);
  EXPECT_EQ(ask("LW Time Info", kHostUseNow), nullptr);

  // The give-backs between the acquisitions are neither refused nor counted.
  host.refuse("Global Memory", 3);
  EXPECT_NE(ask("Global Memory", kHostUseAcquire), nullptr);
  ask("Global Memory", kHostUseGiveBack);
  // This is acquisition number two. If the give-back before it counted as a request, it would be
  // number three and come back null.
  EXPECT_NE(ask("Global Memory", kHostUseAcquire), nullptr);
  EXPECT_TRUE(host.held("Global Memory"));
  ask("Global Memory", kHostUseGiveBack);
  EXPECT_FALSE(host.held("Global Memory"));
  EXPECT_EQ(ask("Global Memory", kHostUseAcquire), nullptr);
  // A refused acquisition holds nothing, so no give-back is due for it.
  EXPECT_FALSE(host.held("Global Memory"));

  host.refuseNothing();
  EXPECT_NE(ask("LW Time Info", kHostUseNow), nullptr);
}

TEST_F(HostTest, AnswersTheConfiguredSystemWordAndProvidedRecords) {
  // The extra bits next to the headless flag show that the configured word comes back whole, not
  // reduced to the known flags.
  host.setSystemWord(kHostSystemHeadless | 0x42);
  EXPECT_EQ(word(ask("System ID", kHostUseNow)), kHostSystemHeadless | 0x42);

  // The host answers with this very pointer, not with a copy, so a provided record has to live as
  // long as it may be looked up and read.
  double timeRecord[2] = {2.5, 0.0};
  host.provide("LW Time Info", timeRecord);
  EXPECT_EQ(ask("LW Time Info", kHostUseNow), timeRecord);

  // A provided name is known to the strict host from then on.
  int extra = 0;
  host.provide("Extra Service", &extra);
  EXPECT_EQ(ask("Extra Service", kHostUseNow), &extra);
}

TEST_F(HostTest, LookupsReachTheInnermostLivingHost) {
  {
    // Constructing a registry makes it the current one; its destructor at the end of the block
    // makes the outer host current again.
    ServiceRegistry inner;
    EXPECT_EQ(ServiceRegistry::current(), &inner);
    EXPECT_EQ(ask("LW Fog Info", kHostUseNow), inner.answer("LW Fog Info"));
    EXPECT_NE(inner.answer("LW Fog Info"), host.answer("LW Fog Info"));
    // Only the lookup is journalled. The two calls of answer() above leave no entry, which lets a
    // test compare answers without disturbing the journal.
    EXPECT_EQ(inner.journal().size(), 1u);
  }
  EXPECT_EQ(ServiceRegistry::current(), &host);
  EXPECT_TRUE(host.journal().empty());
}

// A plain TEST, since the fixture would bring a host of its own. The assertion also catches a
// registry that an earlier test left current.
TEST(StandInHost, WithoutAHostEveryLookupIsRefused) {
  ASSERT_EQ(ServiceRegistry::current(), nullptr);
  EXPECT_EQ(ask("LW Time Info", kHostUseNow), nullptr);
}

// Steps of a balance case: use codes for "Scene Objects 4", and two steps of the host's own.
constexpr int kRefuseNextStep = 100;
// Both step numbers lie clear of the use codes 0 to 3 in the cases, so one list of integers can
// mix lookups with host steps.
constexpr int kShutDownStep = 101;

struct BalanceCase {
  const char *what;
  std::vector<int> steps;
  std::vector<std::string> violations;
};

// The host remembers more than held or not held. For {1, 2, 2} the second give-back is reported as
// given back twice, while a lone {2} is reported as never acquired. In {1, 1, 2} only the second
// acquisition is a violation: the single give-back afterwards settles the service and adds no
// message.
TEST(StandInHost, EnforcesTheBalanceOfAcquisitionsAndGiveBacks) {
  const BalanceCase cases[] = {
      {"acquired and given back", {1, 2, kShutDownStep}, {}},
      {"acquired again after a give-back", {1, 2, 1, 2, kShutDownStep}, {}},
      {"looked up for use now", {0, 0, kShutDownStep}, {}},
      {"given back, never acquired", {2}, {"Scene Objects 4: given back but never acquired"}},
      {"acquired twice", {1, 1, 2}, {"Scene Objects 4: acquired twice without being given back"}},
      {"given back twice", {1, 2, 2}, {"Scene Objects 4: given back twice"}},
      {"held at shutdown", {1, kShutDownStep}, {"Scene Objects 4: still held at shutdown"}},
      {"refused acquisition is not held", {kRefuseNextStep, 1, 2},
       {"Scene Objects 4: given back but never acquired"}},
      {"unknown use code", {3}, {"Scene Objects 4: asked for with the unknown use code 3"}},
      {"asked for after shutdown", {kShutDownStep, 0}, {"Scene Objects 4: asked for after the host shut down"}},
  };
  for (const BalanceCase &c : cases) {
    SCOPED_TRACE(c.what);
    // A new host for each case, so that no hold, refusal or shutdown carries over. It becomes
    // current on construction, which is how ask() reaches it.
    ServiceRegistry host;
    for (int step : c.steps) {
      if (step == kRefuseNextStep) host.refuse("Scene Objects 4");
      else if (step == kShutDownStep) host.shutDown();
      else ask("Scene Objects 4", step);
    }
    // Compares the whole list in order, so a case with no expected text also fails on an
    // unexpected violation.
    EXPECT_EQ(host.takeViolations(), c.violations);
  }
}

// Strictness decides only whether an unknown name is reported. In both modes the answer is null
// and the request is journalled.
TEST(StandInHost, StrictHostTreatsUnknownNamesAsViolations) {
  struct Case {
    bool strict;
    std::vector<std::string> violations;
  };
  const Case cases[] = {{true, {"LW Fog Info 9: not a service of this host"}}, {false, {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.strict ? "strict" : "lenient");
    ServiceRegistry host;
    host.setStrict(c.strict);
    EXPECT_EQ(ask("LW Fog Info 9", kHostUseAcquire), nullptr);
    EXPECT_EQ(host.journalText(), "1 LW Fog Info 9\n");
    EXPECT_EQ(host.takeViolations(), c.violations);
  }
}

TEST(StandInHost, MisuseByTheCallerIsAViolationToo) {
  ServiceRegistry host;
  EXPECT_EQ(ask(nullptr, kHostUseNow), nullptr);
  // Refusing a name the host does not know is reported at once, without any lookup of it, so a
  // misspelt name in a test cannot pass unnoticed.
  host.refuse("LW Time Info 9");
  const std::vector<std::string> expected = {"HostGlobalFunc: called without a service name",
                                             "LW Time Info 9: refused but not a service of this host"};
  EXPECT_EQ(host.takeViolations(), expected);
  host.reportViolation("LWVParmFuncs 2", "value read from a destroyed parameter");
  // Holds just the new message, because takeViolations() above emptied the list as it returned it.
  // violations() reads the list and leaves it in place.
  EXPECT_EQ(host.violations(), std::vector<std::string>{"LWVParmFuncs 2: value read from a destroyed parameter"});
  host.takeViolations();
}

// A test that leaves a service held, run by hand so that its failure can be caught.
class LeavesTheXPanelHeld : public HostTest {
public:
  void TestBody() override { ask("LWXPanel", kHostUseAcquire); }
  // TearDown is protected in testing::Test, so code outside the class needs this way in. It is the
  // step that turns the service still held into a test failure.
  void finish() { TearDown(); }
};

TEST(HostTestFixture, FailsTheTestOnEveryViolationNamingTheService) {
  // The macro catches the failures raised inside its statement and passes only if there is exactly
  // one, nonfatal, containing the given text. The fixture object lives inside the braces, so it is
  // gone before the next registry is made.
  EXPECT_NONFATAL_FAILURE(
      {
        LeavesTheXPanelHeld test;
        test.TestBody();
        test.finish();
      },
      "LWXPanel: still held at shutdown");

  ServiceRegistry host;
  ask("Scene Objects 4", kHostUseGiveBack);
  EXPECT_NONFATAL_FAILURE(expectNoHostViolations(host), "Scene Objects 4: given back but never acquired");
  // expectNoHostViolations also empties the list, so a violation it has reported is not reported a
  // second time.
  EXPECT_TRUE(host.violations().empty());
}
