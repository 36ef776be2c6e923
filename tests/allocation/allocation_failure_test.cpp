// Allocation failure at every allocation the module makes in a whole session: a session runs once to
// count them, then once for every k with the k-th failing. Each run must end with nothing held (the
// stand-in host's balance checks at unload), nothing of the module's allocated (its own counters, and
// LeakSanitizer where it runs), the failure reported by the step that met it with one of the module's
// documented texts, and every other step as if nothing had happened.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "tests/allocation/module_allocations.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VX_LEAK_CHECK 1
#endif

#ifndef VX_FAILING_ALLOCATION_MODULE_FILE
#error "VX_FAILING_ALLOCATION_MODULE_FILE names the test-only module file"
#endif

namespace {

constexpr char kCreateFailure[] = "ERROR: Plugin could not create the instance!";
constexpr char kAllocationFailure[] = "ERROR: Plugin could not allocate memory!";
constexpr char kLoadFailure[] = "ERROR: Plugin could not load data!";
constexpr char kSaveFailure[] = "ERROR: Plugin could not save data!";
constexpr char kCopyFailure[] = "ERROR: Plugin could not copy data!";
// What a step that gives the host no text shows here when it failed.
constexpr char kNoInstance[] = "(create returned null without a text)";
constexpr char kNoPanel[] = "(no panel)";
constexpr char kNoSample[] = "(not one sample)";

struct Step {
  const char *name;
  // The texts with which this step may report an allocation that failed.
  std::vector<const char *> failureTexts;
};

const Step kSteps[] = {
    {"create", {kCreateFailure, kAllocationFailure}},
    {"create second", {kCreateFailure, kAllocationFailure}},
    {"new time", {}},
    {"evaluate", {}},
    {"save", {kSaveFailure, kAllocationFailure}},
    {"save again", {kSaveFailure, kAllocationFailure}},
    {"load", {kLoadFailure, kAllocationFailure}},
    {"load again", {kLoadFailure, kAllocationFailure}},
    {"copy", {kCopyFailure, kAllocationFailure}},
    {"evaluate second", {}},
    {"panel", {kNoPanel}},
    {"describe", {}},
    {"destroy", {}},
};
constexpr std::size_t kStepCount = sizeof kSteps / sizeof kSteps[0];

// What one whole session gave.
struct SessionRecord {
  std::int64_t allocationsAtOpen = 0;
  std::int64_t allocationsAfter[kStepCount] = {}; // counted since the module was loaded
  // Empty: the step succeeded or was skipped. Kept as copies: the module's texts go with the module.
  std::string outcome[kStepCount];
  std::int64_t failed = 0;
  std::int64_t liveBlocksAtOpen = 0, liveBlocksAtEnd = 0;
  std::vector<std::string> violations;
};

// Create, new time, evaluate, save twice, load from both saves, copy, panel, describe, destroy and unload,
// with the failAt-th allocation failing (0: none). The second load reuses what the first one built, or
// builds it again when the first one failed.
SessionRecord runWholeSession(std::int64_t failAt) {
  SessionRecord record;
  HostSession session;
  if (!session.open(VX_FAILING_ALLOCATION_MODULE_FILE)) {
    ADD_FAILURE() << session.error();
    return record;
  }
  ModuleAllocations *allocations = moduleAllocations(VX_FAILING_ALLOCATION_MODULE_FILE);
  if (!allocations) {
    ADD_FAILURE() << "the module file exports no " << kModuleAllocationsSymbol;
    return record;
  }
  record.allocationsAtOpen = allocations->made;
  record.liveBlocksAtOpen = allocations->liveBlocks;
  allocations->failAt = failAt;
  EXPECT_EQ(session.activateHandler(), kHostActivateOk);

  HostInstance first = nullptr, second = nullptr;
  BlockTree saved, savedAgain;
  const HostSession::Ray ray{0.5, 0.6, 0.0, 5.0};
  std::size_t index = 0;
  const auto step = [&](const char *name, auto body) {
    EXPECT_STREQ(kSteps[index].name, name);
    const char *failure = body();
    record.outcome[index] = failure ? failure : "";
    record.allocationsAfter[index] = allocations->made;
    ++index;
  };
  const auto created = [&](HostInstance &instance) -> const char * {
    instance = session.create();
    if (instance) return nullptr;
    return session.createError() ? session.createError() : kNoInstance;
  };
  const auto sampled = [&](HostInstance instance) -> const char * {
    return session.evaluate(instance, ray).samples == 1 ? nullptr : kNoSample;
  };
  step("create", [&] { return created(first); });
  step("create second", [&] { return created(second); });
  if (first) {
    ParameterServices &store = session.parameters();
    store.setKey(store.findParameter("Falloff"), 0.0, {0.75});
    store.setKey(store.findParameter("Falloff"), 2.0, {3.5});
  }
  step("new time", [&] { return first ? session.newTime(first, 0, 0.5) : nullptr; });
  step("evaluate", [&] { return first ? sampled(first) : nullptr; });
  step("save", [&] { return first ? session.save(first, saved) : nullptr; });
  step("save again", [&] { return first ? session.save(first, savedAgain) : nullptr; });
  const bool bothLive = first && second;
  step("load", [&] { return bothLive ? session.load(second, saved) : nullptr; });
  step("load again", [&] { return bothLive ? session.load(second, savedAgain) : nullptr; });
  step("copy", [&] { return bothLive ? session.copy(second, first) : nullptr; });
  step("evaluate second", [&] { return second ? sampled(second) : nullptr; });
  step("panel", [&]() -> const char * {
    if (!first) return nullptr;
    HostPanelHandle panel = session.buildPanel(first);
    if (!panel) return kNoPanel;
    session.panelGet(panel, 0x8003);
    session.panelSet(panel, 0x8003);
    session.panelNotify(panel, 0x8003, kHostPanelEventValueChanged);
    return nullptr;
  });
  step("describe", [&]() -> const char * {
    return !first || session.describe(first) == "VX_Mistbank" ? nullptr : "(another description)";
  });
  step("destroy", [&]() -> const char * {
    session.destroy(second);
    session.destroy(first);
    return nullptr;
  });
  record.failed = allocations->failed;
  record.liveBlocksAtEnd = allocations->liveBlocks; // read while the module is loaded
  session.unload();
  record.violations = session.host().takeViolations();
  return record;
}

TEST(AllocationFailure, AtEveryAllocationOfAWholeSession) {
  const SessionRecord reference = runWholeSession(0);
  ASSERT_TRUE(reference.violations.empty()) << reference.violations.front();
  for (std::size_t s = 0; s < kStepCount; ++s)
    ASSERT_EQ(reference.outcome[s], "") << kSteps[s].name;
  // Loading the module allocates nothing: every allocation can be made to fail.
  EXPECT_EQ(reference.allocationsAtOpen, 0);
  EXPECT_EQ(reference.liveBlocksAtEnd, reference.liveBlocksAtOpen);
  const std::int64_t total = reference.allocationsAfter[kStepCount - 1];
  ASSERT_GT(total, 0);
  // The per-segment path allocates nothing.
  for (std::size_t s = 1; s < kStepCount; ++s) {
    if (kSteps[s].name == std::string("evaluate") || kSteps[s].name == std::string("evaluate second")) {
      EXPECT_EQ(reference.allocationsAfter[s], reference.allocationsAfter[s - 1]) << kSteps[s].name;
    }
  }

  std::cout << "[          ] the module allocates " << total << " times in a session:";
  for (std::size_t s = 0, from = 1; s < kStepCount; ++s) {
    const std::int64_t to = reference.allocationsAfter[s];
    if (to >= static_cast<std::int64_t>(from)) {
      std::cout << " " << kSteps[s].name << " k " << from << "-" << to << ";";
    }
    from = static_cast<std::size_t>(to) + 1;
  }
  std::cout << "\n";

  for (std::int64_t k = 1; k <= total + 1; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << total << " fails");
    const SessionRecord run = runWholeSession(k);
    for (const std::string &violation : run.violations) ADD_FAILURE() << "host contract: " << violation;
    EXPECT_EQ(run.liveBlocksAtEnd, run.liveBlocksAtOpen) << "blocks of the module outlive its instances";
#ifdef VX_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks";
#endif
    EXPECT_EQ(run.failed, k <= total ? 1 : 0);
    // The step that met the failure reports it with one of its texts; every other step succeeds.
    for (std::size_t s = 0; s < kStepCount; ++s) {
      const std::int64_t before = s == 0 ? 0 : reference.allocationsAfter[s - 1];
      const bool metTheFailure = k > before && k <= reference.allocationsAfter[s];
      const std::string &outcome = run.outcome[s];
      if (!metTheFailure) {
        EXPECT_EQ(outcome, "") << kSteps[s].name << " failed";
        continue;
      }
      bool documented = false;
      for (const char *text : kSteps[s].failureTexts) documented |= outcome == text;
      EXPECT_TRUE(documented) << kSteps[s].name << " met the failure and reported "
                              << (outcome.empty() ? "success" : outcome);
    }
  }
}

} // namespace
