#pragma once
// Tests against a stand-in host whose parameter, envelope, channel and time services work. A parameter or
// group left alive at the end fails the test, as every other violation does.

#include "host/parameter_services.h"
#include "tests/host_test.h"

class ParameterHostTest : public HostTest {
protected:
  ParameterHostTest() { parameters.install(); }
  void TearDown() override {
    parameters.shutDown();
    HostTest::TearDown();
  }

  // After the registry it reports to, and gone before it.
  ParameterServices parameters{host};
};
