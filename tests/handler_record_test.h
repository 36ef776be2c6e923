#pragma once
// A fixture for the adaptor's callbacks: a handler record of the test's own, filled by activateHandler with
// the stand-in host's lookup, over a host with parameters; the module-wide state as at load before and
// after each test.

#include <gtest/gtest.h>

#include "module/entry/adaptor.h"
#include "tests/parameter_host_test.h"
#include "tests/plugin_test_seam.h"

class HandlerRecordTest : public ParameterHostTest {
protected:
  void SetUp() override {
    LWPPluginTestSeam::resetToLoadState();
    record.instanceFuncs = &instanceFuncs;
    record.itemFuncs = &itemFuncs;
    record.renderFuncs = &renderFuncs;
    ASSERT_EQ(activateHandler(kHostInterfaceVersion, ServiceRegistry::lookup, &record), kHostActivateOk);
  }
  void TearDown() override {
    LWPPluginTestSeam::resetToLoadState();
    ParameterHostTest::TearDown();
  }

  HostInstanceFuncs instanceFuncs{};
  HostItemFuncs itemFuncs{};
  HostRenderFuncs renderFuncs{};
  HostHandlerRecord record{};
};
