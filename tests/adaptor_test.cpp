// The create callback when the instance cannot be made whole: it returns null with a failure text and holds
// nothing afterwards, whether or not the host then calls destroy.

#include "module/entry/adaptor.h"

#include <gtest/gtest.h>

#include "framework/chunk.h"
#include "tests/plugin_test_seam.h"
#include "tests/parameter_host_test.h"

namespace {

void *refuseStorage(std::size_t) noexcept { return nullptr; }

class AdaptorCreateTest : public ParameterHostTest {
protected:
  void SetUp() override {
    LWPPluginTestSeam::resetToLoadState();
    record.instanceFuncs = &instanceFuncs;
    record.itemFuncs = &itemFuncs;
    record.renderFuncs = &renderFuncs;
    ASSERT_EQ(activateHandler(kHostInterfaceVersion, ServiceRegistry::lookup, &record), kHostActivateOk);
  }
  void TearDown() override {
    setChunkStorageSource(nullptr);
    LWPPluginTestSeam::resetToLoadState();
    ParameterHostTest::TearDown();
  }

  HostInstanceFuncs instanceFuncs{};
  HostItemFuncs itemFuncs{};
  HostRenderFuncs renderFuncs{};
  HostHandlerRecord record{};
};

TEST_F(AdaptorCreateTest, AnIncompleteInstanceIsNotHandedOverAndHoldsNothing) {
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

TEST_F(AdaptorCreateTest, DestroyOfANullInstanceGivesNothingBack) {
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

}  // namespace
