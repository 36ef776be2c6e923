// The session's own checks of the records it hands a module, against a module file that breaks each of
// them: every breach is named, in the order it happened.

#include "host/host_session.h"

#include <gtest/gtest.h>

#include "host/journal_text.h"
#include "tests/target_limits.h"

#include <string>
#include <vector>

#ifndef VX_MISBEHAVING_MODULE_FILE
#error "VX_MISBEHAVING_MODULE_FILE names the module file that breaks the host contract"
#endif

namespace {

// One session goes through a module's whole life, from a refused activation to unload. Most calls
// here still return normally, so the breaches show only in the list compared at the end; adding or
// moving a call changes that list.
TEST(SessionChecks, NameEveryBreachOfTheRecords) {
  VX_SKIP_WITHOUT_MODULE_FILES();
  HostSession session;
  ASSERT_TRUE(session.open(VX_MISBEHAVING_MODULE_FILE)) << session.error();
  // The module sets evaluate in the record before it compares versions, so this refused call
  // yields the first expected entry.
  EXPECT_EQ(session.activateHandler(3), kHostActivateBadVersion);
  ASSERT_EQ(session.activateHandler(), kHostActivateOk);
  HostInstance instance = session.create();
  const HostSession::Evaluation evaluation = session.evaluate(instance, {1, 0, 0, 1});
  // The module does call sampleSink once, but passes its own sample as the context. The call is
  // not counted, hence both the wrong-context entry and the "called 0 times" entry.
  EXPECT_EQ(evaluation.samples, 0);
  const FloatingPointWords before = FloatingPointWords::ofThisThread();
  EXPECT_EQ(session.init(instance, 0), nullptr);
  EXPECT_EQ(FloatingPointWords::ofThisThread().mxcsr, before.mxcsr) << "the host restores its own state";
  // Under invalid operations unmasked, the flag cleanup leaves would trap the host's next x87 instruction.
  FloatingPointWords{0x27E, before.mxcsr}.restoreOnThisThread();
  const std::uint16_t unmaskingInvalid = FloatingPointWords::ofThisThread().x87ControlWord;
  session.cleanup(instance);
  const std::uint16_t pendingAfterCleanup = pendingX87Exceptions();
  // Restored before the next check, so that the test framework's code does not run with invalid
  // operations unmasked.
  before.restoreOnThisThread();
  EXPECT_EQ(pendingAfterCleanup, 0) << "the host clears what it reports";
  session.activateInterface(instance);
  session.destroy(instance);
  session.unload();
  // Entries follow call order. Init toggles two MXCSR bits, 0x8000 and 0x40, so a starting 0x1F80
  // is reported as changed to 0x9FC0.
  const std::vector<std::string> expected = {
      "HostHandlerRecord: activation refused version 3 but wrote into the records",
      "HostHandlerRecord: activation wrote the host's own field of the instance functions",
      "HostHandlerRecord: activation left flags unset",
      "HostInstanceFuncs: create returned without writing the error text",
      "HostVolumeAccess: sampleSink given a context other than the record's hostContext",
      "HostVolumeAccess: the module wrote into the access record",
      "HostVolumeAccess: sampleSink called 0 times during one evaluation, expected once",
#if defined(__i386__) || defined(__x86_64__)
      "Floating-point state: init changed MXCSR from " + hexText(before.mxcsr) + " to " +
          hexText(before.mxcsr ^ (kMxcsrFlushToZero | kMxcsrDenormalsAreZero)),
      "Floating-point state: cleanup left x87 exceptions 0x1 pending under the control word " +
          hexText(unmaskingInvalid),
#endif
      "HostInterfaceRecord: activation left the panel unset",
      "HostInterfaceRecord: activation left the fields at byte offsets 8 and 12 other than zero",
  };
  // Taken after unload, so a breach during destroy or unload would appear as an extra entry.
  EXPECT_EQ(session.host().takeViolations(), expected);
}

} // namespace
