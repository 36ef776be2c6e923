#pragma once
// A stand-in host with working parameter, envelope, channel and time services, and the module's service
// table holding them. The host shuts down with this object: a parameter or group still alive then, or any
// other breach of the host's contract, fails the test. Instances of the module go before it.

#include <gtest/gtest.h>

#include "host/parameter_services.h"
#include "tests/plugin_test_seam.h"
#include "tests/host_test.h"

class FogHost {
public:
  FogHost() {
    LWPPluginTestSeam::resetToLoadState();
    parameters.install();
  }
  ~FogHost() {
    LWPPlugin::releaseHandlerCallbacks();
    LWPPluginTestSeam::resetToLoadState();
    parameters.shutDown();
    host.shutDown();
    expectNoHostViolations(host);
  }
  FogHost(const FogHost &) = delete;
  FogHost &operator=(const FogHost &) = delete;

  // The module acquires its services as a create does; the parameter journal starts empty after it.
  // Records plugged in with host.provide() before this are the ones the module holds.
  void acquire() {
    LWPPlugin::keepGlobalFunc(ServiceRegistry::lookup);
    const char *refused = LWPPlugin::getHandlerCallbacks();
    EXPECT_EQ(refused, nullptr) << refused;
    parameters.clearJournal();
  }

  ServiceRegistry host;
  ParameterServices parameters{host}; // after the registry it reports to, and gone before it
};
