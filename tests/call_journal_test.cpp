// The host's one journal: what goes under a call, what stays out, and how the lines of render threads
// join it.

#include "host/call_journal.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/allocation/counting_allocator.h"
#include "tests/target_limits.h"

namespace {

using Lines = std::vector<std::string>;
using Family = CallJournal::Family;

TEST(CallJournal, WhatTheModuleCallsDuringACallGoesUnderItAndTheHostsOwnWorkStaysOut) {
  CallJournal journal;
  journal.record(Family::lookups, "lookup 0 Locale Info");
  const CallJournal::Entry create = journal.call("create null");
  journal.record(Family::parameters, "LWVParmFuncs 2 create 16 -1");
  {
    const CallJournal::OwnWork reading(journal);
    journal.record(Family::loadRecord, "HostLoadRecord readInt32 3 -> [1 16 -1]");
  }
  journal.returned(create, "instance#1, error null");
  journal.call("destroy instance#1");
  journal.record(Family::parameters, "LWVParmFuncs 2 destroy #1");
  journal.ended();
  journal.note("unload");
  EXPECT_EQ(journal.lines(), (Lines{"lookup 0 Locale Info", "create null -> instance#1, error null",
                                    "  LWVParmFuncs 2 create 16 -1", "destroy instance#1",
                                    "  LWVParmFuncs 2 destroy #1", "unload"}));
  EXPECT_EQ(journal.linesOf(Family::parameters),
            (Lines{"  LWVParmFuncs 2 create 16 -1", "  LWVParmFuncs 2 destroy #1"}));
  journal.clear();
  EXPECT_TRUE(journal.empty());
}

// Each thread's lines stay together and in order, the threads in the order they first wrote; what is
// written after a gather comes after what was gathered, whichever thread writes it.
TEST(CallJournal, ThreadsJoinTheJournalAtEachGatherInTheOrderTheyFirstWrote) {
  VX_SKIP_WITHOUT_THREADS();
  CallJournal journal;
  journal.call("newTime");
  journal.ended();
  // a writes, then b, then a again.
  std::promise<void> aWrote, bWrote;
  std::thread a([&] {
    journal.record(Family::parameters, "a 0");
    journal.record(Family::parameters, "a 1");
    aWrote.set_value();
    bWrote.get_future().wait();
    journal.record(Family::parameters, "a 2");
  });
  std::thread b([&] {
    aWrote.get_future().wait();
    journal.record(Family::parameters, "b 0");
    bWrote.set_value();
  });
  a.join();
  b.join();
  journal.gather(); // as the host does around every call that is not an evaluation
  std::thread([&] {
    journal.call("destroy");
    journal.ended();
  }).join();
  journal.gather();
  journal.note("unload");
  EXPECT_EQ(journal.lines(), (Lines{"newTime", "a 0", "a 1", "a 2", "b 0", "destroy", "unload"}));
}

TEST(CallJournal, RenderingWithoutJournalingCountsEveryThreadsEvaluationsAndReads) {
  VX_SKIP_WITHOUT_THREADS();
  CallJournal journal(false);
  EXPECT_FALSE(journal.journalsRendering());
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread)
    threads.emplace_back([&] {
      for (int evaluation = 0; evaluation < 100; ++evaluation) {
        journal.countEvaluation();
        for (int read = 0; read < 4; ++read) journal.countRead();
      }
    });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(journal.rendered().evaluations, 400u);
  EXPECT_EQ(journal.rendered().reads, 1600u);
  EXPECT_TRUE(journal.empty());
}

TEST(CallJournal, LinesIntoReservedRoomAllocateNothing) {
  CallJournal journal;
  journal.reserve(64);
  const std::string line(CallJournal::kReservedLineLength, 'x');
  const std::uint64_t before = allocationCount();
  for (int count = 0; count < 64; ++count) journal.record(Family::parameters, line);
  EXPECT_EQ(allocationCount() - before, 0u);
  EXPECT_EQ(journal.size(), 64u);
}

} // namespace
