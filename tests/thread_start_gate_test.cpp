#include "tests/thread_start_gate.h"

#include <gtest/gtest.h>

#include <thread>

#include <windows.h>

namespace {

DWORD WINAPI waitForRelease(LPVOID release) {
  WaitForSingleObject(static_cast<HANDLE>(release), INFINITE);
  return 0;
}

// A thread created suspended has not started: the exit would wait for it. Once it runs (here blocked in
// its own code) it no longer holds the exit, and once it has ended it is gone from the count.
TEST(ThreadStartGate, HoldsTheExitForAThreadUntilItRuns) {
  // GoogleTest's own thread for this one may still be starting.
  ASSERT_TRUE(waitForThreadStartsAndEnds(20000));
  ASSERT_EQ(threadsStartingOrEnding(), 0);

  const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  const HANDLE thread = CreateThread(nullptr, 0, waitForRelease, release, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(threadsStartingOrEnding(), 1);
  EXPECT_FALSE(waitForThreadStartsAndEnds(50));

  ResumeThread(thread);
  EXPECT_TRUE(waitForThreadStartsAndEnds(20000));
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the thread ended early";

  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(thread, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(waitForThreadStartsAndEnds(20000));
  EXPECT_EQ(threadsStartingOrEnding(), 0);
  CloseHandle(thread);
  CloseHandle(release);
}

// Any thread may end the program: seen from another one, the program's first thread runs too.
TEST(ThreadStartGate, CountsTheFirstThreadAsRunning) {
  int seen = -2;
  std::thread other([&] { seen = waitForThreadStartsAndEnds(20000) ? threadsStartingOrEnding() : -1; });
  other.join();
  EXPECT_EQ(seen, 0);
}

} // namespace
