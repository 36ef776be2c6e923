// A night of rendering, shortened: create, save, load, copy, evaluate and destroy, cycle after cycle,
// through the test-only module file. After every cycle the module holds exactly the blocks it held before
// it (its allocator's own count), the host holds no parameter, group or service, and each session ends in
// the host's balance checks at unload. The process's memory is measured at the start and at the end and
// must not grow.
//
// The stand-in host keeps a record of every parameter it ever made and looks through them all on each
// give-back, so one session serves kCyclesPerSession cycles and the next one opens the module file again.
// Loading and unloading the module file costs the process memory of its own under Wine (a few kilobytes
// a load, kept by the runtime linked into the DLL): as many sessions of one cycle each measure that first,
// and the soak's growth is taken beyond it. Under the sanitizers the process grows by design (their
// quarantines, shadow memory and stores of stacks); LeakSanitizer and the module's own count watch there.
// VX_SOAK_CYCLES sets the number of cycles (scripts/soak.sh runs a longer soak).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "host/host_session.h"
#include "tests/allocation/module_allocations.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

namespace {

// Under Wine and under the sanitizers every call of the stand-in host costs many times what it costs
// natively: the soak is scaled there to stay within seconds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_SANITIZED 1
#endif
#ifdef VX_SANITIZED
constexpr long kDefaultCycles = 2500;
#elif defined(_WIN32)
constexpr long kDefaultCycles = 25000;
#else
constexpr long kDefaultCycles = 100000;
#endif
constexpr long kCyclesPerSession = 250;
// What the process may gain over the soak: the host's and the runtime's own caches settle well within it,
// while a leak of one parameter's block per cycle would pass it many times over.
constexpr std::int64_t kMemoryGrowthAllowed = 1 << 20;

long soakCycles() {
  const char *cycles = std::getenv("VX_SOAK_CYCLES");
  return cycles && *cycles ? std::strtol(cycles, nullptr, 10) : kDefaultCycles;
}

// The bytes the process holds: its committed memory on Windows (Wine fills only some of the counters),
// its resident set on Linux.
std::int64_t processMemoryBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<std::int64_t>(counters.PagefileUsage);
#else
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = -1;
  statm >> size >> resident;
  return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
#endif
}

// One session of cycles; false after the first failure.
bool soakSession(long cycles, std::int64_t &peakModuleBytes) {
  HostSession session(false); // evaluations counted, not journaled
  if (!session.open(VX_FAILING_ALLOCATION_MODULE_FILE)) {
    ADD_FAILURE() << session.error();
    return false;
  }
  ModuleAllocations *allocations = moduleAllocations(VX_FAILING_ALLOCATION_MODULE_FILE);
  if (!allocations || session.activateHandler() != kHostActivateOk) {
    ADD_FAILURE() << "the test-only module file cannot be driven";
    return false;
  }
  ParameterServices &store = session.parameters();
  const HostSession::Ray ray{0.5, 0.6, 0.0, 5.0};
  const std::int64_t blocksBefore = allocations->liveBlocks, bytesBefore = allocations->liveBytes;
  bool sound = true;
  for (long cycle = 0; cycle < cycles && sound; ++cycle) {
    HostInstance first = session.create();
    HostInstance second = session.create();
    sound = first && second;
    if (sound) {
      // A keyed setting, one that changes with the cycle, for the save, load and copy to carry.
      store.setKey(store.findParameter("Falloff", 0), 0.0, {1.0 + static_cast<double>(cycle % 7)});
      store.setKey(store.findParameter("Falloff", 0), 1.0, {2.0});
      BlockTree saved;
      sound = session.save(first, saved) == nullptr && session.load(second, saved) == nullptr &&
              session.copy(second, first) == nullptr && session.newTime(first, 0, 0.5) == nullptr &&
              session.newTime(second, 0, 0.5) == nullptr;
      const HostSession::Evaluation expected = session.evaluate(first, ray);
      const HostSession::Evaluation got = session.evaluate(second, ray);
      sound = sound && expected.samples == 1 && got.samples == 1 &&
              std::memcmp(&expected.sample, &got.sample, sizeof got.sample) == 0;
      EXPECT_TRUE(sound) << "cycle " << cycle << ": an operation failed or the copy samples otherwise";
    } else {
      ADD_FAILURE() << "cycle " << cycle << ": create failed";
    }
    if (allocations->liveBytes > peakModuleBytes) peakModuleBytes = allocations->liveBytes;
    session.destroy(second);
    session.destroy(first);
    if (allocations->liveBlocks != blocksBefore || allocations->liveBytes != bytesBefore) {
      ADD_FAILURE() << "cycle " << cycle << ": the module holds " << allocations->liveBlocks - blocksBefore
                    << " blocks, " << allocations->liveBytes - bytesBefore << " bytes more than before it";
      sound = false;
    }
    if (store.liveParameters() != 0 || store.liveGroups() != 0 || session.host().held("LWVParmFuncs 2")) {
      ADD_FAILURE() << "cycle " << cycle << ": the host still holds parameters, groups or services";
      sound = false;
    }
    session.journal().clear(); // the host's one journal
  }
  session.unload();
  for (const std::string &violation : session.host().takeViolations()) {
    ADD_FAILURE() << "host contract: " << violation;
    sound = false;
  }
  return sound;
}

TEST(Soak, CyclesThroughTheModuleFileHoldNothingAndKeepMemoryFlat) {
  const long cycles = soakCycles();
  ASSERT_GE(cycles, kCyclesPerSession);
  const long sessions = (cycles + kCyclesPerSession - 1) / kCyclesPerSession;
  std::int64_t peakModuleBytes = 0;
  // The first session settles the host's and the runtime's caches.
  ASSERT_TRUE(soakSession(kCyclesPerSession, peakModuleBytes));
  const std::int64_t memoryBeforeLoads = processMemoryBytes();
  ASSERT_GT(memoryBeforeLoads, 0);
  for (long session = 0; session < sessions; ++session) ASSERT_TRUE(soakSession(1, peakModuleBytes));
  const std::int64_t memoryAtStart = processMemoryBytes();
  long done = 0;
  while (done < cycles) {
    const long session = std::min(kCyclesPerSession, cycles - done);
    ASSERT_TRUE(soakSession(session, peakModuleBytes)) << "after " << done << " cycles";
    done += session;
  }
  const std::int64_t memoryAtEnd = processMemoryBytes();
  const std::int64_t loadsGrowth = memoryAtStart - memoryBeforeLoads;
  [[maybe_unused]] const std::int64_t soakGrowth = memoryAtEnd - memoryAtStart;
  std::cout << "[          ] " << done << " cycles in " << sessions << " sessions: process memory " << memoryAtStart
            << " bytes at the start, " << memoryAtEnd << " at the end (" << sessions << " loads alone: "
            << loadsGrowth << " more); the module held at most " << peakModuleBytes
            << " bytes, and after each cycle what it held before\n";
#ifndef VX_SANITIZED
  EXPECT_LE(soakGrowth - std::max<std::int64_t>(loadsGrowth, 0), kMemoryGrowthAllowed);
#endif
}

} // namespace
