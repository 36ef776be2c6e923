// The handler record's callbacks: each reaches its own operation of the instance, evaluate or
// evaluateAlternate by the access record's flag bit; and the create callback when the instance cannot be
// made whole: it returns null with a failure text and holds nothing afterwards, whether or not the host
// then calls destroy.

#include "module/entry/adaptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "framework/chunk.h"
#include "framework/instance.h"
#include "tests/handler_record_test.h"

namespace {

void *refuseStorage(std::size_t) noexcept { return nullptr; }

// The chunk storage of a test that refuses it is given back too.
class AdaptorTest : public HandlerRecordTest {
protected:
  void TearDown() override {
    setChunkStorageSource(nullptr);
    HandlerRecordTest::TearDown();
  }
};

TEST_F(AdaptorTest, AnIncompleteInstanceIsNotHandedOverAndHoldsNothing) {
  for (const bool hostDestroysAfterwards : {false, true}) {
    SCOPED_TRACE(hostDestroysAfterwards ? "destroy follows" : "no destroy");
    setChunkStorageSource(refuseStorage);
    const char *error = "not written";
    HostInstance instance = instanceFuncs.create(nullptr, nullptr, &error);
    EXPECT_EQ(instance, nullptr);
    EXPECT_STREQ(error, kChunkStorageFailure);
    if (hostDestroysAfterwards) instanceFuncs.destroy(instance);
    EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
    EXPECT_EQ(LWPPluginTestSeam::handlerCount(), 0);
    EXPECT_FALSE(host.held("LWVParmFuncs 2"));
    EXPECT_EQ(parameters.liveParameters(), 0u);
    EXPECT_EQ(parameters.liveGroups(), 0u);

    // With storage again the next create acquires the whole set and makes a whole instance.
    setChunkStorageSource(nullptr);
    instance = instanceFuncs.create(nullptr, nullptr, &error);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(LWPPluginTestSeam::commonCount(), 1);
    EXPECT_TRUE(host.held("LWVParmFuncs 2"));
    instanceFuncs.destroy(instance);
    EXPECT_EQ(LWPPluginTestSeam::commonCount(), 0);
    EXPECT_FALSE(host.held("LWVParmFuncs 2"));
  }
}

TEST_F(AdaptorTest, DestroyOfANullInstanceGivesNothingBack) {
  const char *error = nullptr;
  HostInstance live = instanceFuncs.create(nullptr, nullptr, &error);
  ASSERT_NE(live, nullptr);
  host.clearJournal();
  instanceFuncs.destroy(nullptr);
  EXPECT_TRUE(host.journal().empty());
  EXPECT_EQ(LWPPluginTestSeam::commonCount(), 1);
  EXPECT_TRUE(host.held("LWVParmFuncs 2"));
  instanceFuncs.destroy(live);
}

// The probe's list of used items: one item and the null id that ends it.
int usedItem;
void *const kUsedItems[2] = {&usedItem, nullptr};

// An instance whose every operation notes its name and arguments and answers with a result of its own, so
// that a callback routed to another operation, or handed other arguments, shows.
class RoutingProbe : public LWPVolumetric {
public:
  explicit RoutingProbe(bool *destroyed = nullptr) : destroyed(destroyed) {}
  ~RoutingProbe() override {
    if (destroyed) *destroyed = true;
  }

  const char *serverName() const override { return "probe"; }
  const char *load(const HostLoadRecord *record) override { return note("load", record, "loaded"); }
  const char *save(const HostSaveRecord *record) override { return note("save", record, "saved"); }
  const char *copy(const LWPInstance *source) override { return note("copy", source, "copied"); }
  const char *describe() override { return note("describe", "described"); }
  const char *init(std::int32_t mode) override { return note("init", mode, "initialised"); }
  void cleanup() override { note("cleanup", 0); }
  const char *timeChanged(std::int32_t frame, double time) override {
    std::ostringstream arguments;
    arguments << frame << ' ' << time;
    return note("timeChanged", arguments.str(), "time changed");
  }
  void *const *usedItems() override { return note("usedItems", kUsedItems); }
  void itemIdsChanged(void *const *ids) override { note("itemIdsChanged", ids, 0); }
  std::uint32_t flags() override { return note("flags", 0x5Au); }
  double evaluate(const HostVolumeAccess *access) override { return note("evaluate", access, 1.5); }
  double evaluateAlternate(const HostVolumeAccess *access) override {
    return note("evaluateAlternate", access, -2.5);
  }

  // The operations called so far, one "name argument" a line.
  std::string calls;

private:
  template <class Result>
  Result note(const char *operation, Result result) {
    calls += std::string(operation) + '\n';
    return result;
  }
  template <class Argument, class Result>
  Result note(const char *operation, const Argument &argument, Result result) {
    std::ostringstream line;
    line << operation << ' ' << argument << '\n';
    calls += line.str();
    return result;
  }
  bool *destroyed;
};

// A callback's result as text, so that results of every type compare in one table.
template <class Result>
std::string answer(Result result) {
  std::ostringstream text;
  text << result;
  return text.str();
}
std::string answer(const char *result) { return result ? result : "(null)"; }

TEST_F(AdaptorTest, EveryCallbackReachesItsOwnOperationWithTheHostsArguments) {
  RoutingProbe probe;
  RoutingProbe source;
  // The host holds an instance as the address that create returned: the instance as an LWPVolumetric.
  const HostInstance instance = static_cast<LWPVolumetric *>(&probe);
  const HostInstance sourceInstance = static_cast<LWPVolumetric *>(&source);
  const HostLoadRecord loadRecord{};
  const HostSaveRecord saveRecord{};
  const HostItemId changedIds[1] = {nullptr};
  HostVolumeAccess access{};

  auto text = [](const void *address) { return answer(address); };
  auto evaluateWith = [&](std::uint32_t rayFlags) {
    access.rayFlags = rayFlags;
    return answer(record.evaluate(instance, &access));
  };
  struct Route {
    const char *callback;
    std::function<std::string()> call; // calls the callback, answers its result as text
    std::string expectedCall;          // what the probe noted
    std::string expectedResult;
  };
  const Route routes[] = {
      {"load", [&] { return answer(instanceFuncs.load(instance, &loadRecord)); },
       "load " + text(&loadRecord), "loaded"},
      {"save", [&] { return answer(instanceFuncs.save(instance, &saveRecord)); },
       "save " + text(&saveRecord), "saved"},
      {"copy", [&] { return answer(instanceFuncs.copy(instance, sourceInstance)); },
       "copy " + text(static_cast<LWPInstance *>(&source)), "copied"},
      {"describe", [&] { return answer(instanceFuncs.describe(instance)); }, "describe", "described"},
      {"usedItems", [&] { return text(itemFuncs.usedItems(instance)); }, "usedItems",
       text(kUsedItems)},
      {"itemIdsChanged", [&] { return itemFuncs.itemIdsChanged(instance, changedIds), std::string("-"); },
       "itemIdsChanged " + text(changedIds), "-"},
      {"init", [&] { return answer(renderFuncs.init(instance, 3)); }, "init 3", "initialised"},
      {"cleanup", [&] { return renderFuncs.cleanup(instance), std::string("-"); }, "cleanup", "-"},
      {"newTime", [&] { return answer(renderFuncs.newTime(instance, 7, 0.25)); }, "timeChanged 7 0.25",
       "time changed"},
      {"flags", [&] { return answer(record.flags(instance)); }, "flags", answer(0x5Au)},
      // Only the kHostRayEvaluate bit routes: every other bit of the word is left alone.
      {"evaluate, flag bit set", [&] { return evaluateWith(kHostRayEvaluate); }, "evaluate " + text(&access), "1.5"},
      {"evaluate, every bit set", [&] { return evaluateWith(~0u); }, "evaluate " + text(&access), "1.5"},
      {"evaluate, flag bit clear", [&] { return evaluateWith(0); }, "evaluateAlternate " + text(&access), "-2.5"},
      {"evaluate, every other bit set", [&] { return evaluateWith(~kHostRayEvaluate); },
       "evaluateAlternate " + text(&access), "-2.5"},
  };
  for (const Route &route : routes) {
    SCOPED_TRACE(route.callback);
    probe.calls.clear();
    EXPECT_EQ(route.call(), route.expectedResult);
    EXPECT_EQ(probe.calls, route.expectedCall + '\n');
  }
  EXPECT_EQ(source.calls, "") << "copy reads its source through the target's operation alone";
}

TEST_F(AdaptorTest, DestroyDeletesTheInstanceThroughItsVirtualDestructor) {
  bool destroyed = false;
  instanceFuncs.destroy(static_cast<LWPVolumetric *>(new RoutingProbe(&destroyed)));
  EXPECT_TRUE(destroyed);
}

}  // namespace
