#pragma once
// Tests against a stand-in host of their own. The host records every breach of its contract; the test that
// caused one fails, naming it.

#include <gtest/gtest.h>

#include <string>

#include "host/service_registry.h"

// One test failure per violation that the host recorded and the test did not take; the host forgets them.
inline void expectNoHostViolations(ServiceRegistry &host) {
  for (const std::string &violation : host.takeViolations()) ADD_FAILURE() << "host contract: " << violation;
}

// The host is current for the whole test, shuts down after it, and fails the test on any violation,
// including services still held at the end.
class HostTest : public testing::Test {
protected:
  void TearDown() override {
    host.shutDown();
    expectNoHostViolations(host);
  }

  ServiceRegistry host;
};
