// A night of rendering, shortened: create, save, load, copy, evaluate and destroy, cycle after cycle,
// through the test-only module file. After every cycle the module holds exactly the blocks it held before
// it (its allocator's own count), the host holds no parameter, group or service, and each session ends in
// the host's balance checks at unload. The process's memory is measured after a first session and at the
// end and must not grow.
//
// The stand-in host keeps a record of every parameter it ever made and looks through them all on each
// give-back, so one session serves kCyclesPerSession cycles and the next one opens the module file again.
// Under the sanitizers the process grows by design (their quarantines, shadow memory and stores of stacks);
// LeakSanitizer and the module's own count watch there. VX_SOAK_CYCLES sets the number of cycles.
//
// Then a host's plug-in scan, or a render node opening scene after scene: the shipped module file loaded
// and unloaded again and again, each time with create, evaluate and destroy, and the test-only one with
// the create's allocation failing (the module catches the exception). VX_SOAK_LOADS sets the number of
// loads. scripts/soak.sh runs both longer.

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
#include <malloc.h>
#include <pthread.h>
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

// Loads: a load takes about 6 ms under Wine, well under one natively; a thread-local slot kept per load
// shows within the first 64 loads.
constexpr long kDefaultLoadCycles = 1000;
constexpr long kLoadWarmUpCycles = 16;
// What the process memory may move after the warm-up, however many loads follow: one page, as the heap
// settles. Measured: 0 bytes over 5,000 loads under Wine and over 1,000 natively; a semaphore handle kept
// per load grew it by 8 KiB a thousand loads, the runtime's emergency buffer by 4 MiB.
constexpr std::int64_t kLoadMemoryNoise = 4 << 10;

long loadCycles() {
  const char *loads = std::getenv("VX_SOAK_LOADS");
  return loads && *loads ? std::strtol(loads, nullptr, 10) : kDefaultLoadCycles;
}

long soakCycles() {
  const char *cycles = std::getenv("VX_SOAK_CYCLES");
  return cycles && *cycles ? std::strtol(cycles, nullptr, 10) : kDefaultCycles;
}

// The bytes the process holds: its private bytes on Windows (Wine leaves PrivateUsage 0 and counts the
// process's anonymous memory as PagefileUsage), its resident set on Linux.
std::int64_t processMemoryBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                            sizeof counters))
    return -1;
  return static_cast<std::int64_t>(counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage);
#else
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = -1;
  statm >> size >> resident;
  return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
#endif
}

// What the load soak compares: the process's private bytes on Windows; on Linux the bytes malloc has handed
// out and not had back, as the resident set also moves with where freed pages happen to fall, which the
// address randomisation changes from run to run (once 96 KiB over 1,000 loads that kept nothing).
std::int64_t loadSoakMemoryBytes() {
#if defined(_WIN32) || defined(VX_SANITIZED)
  return processMemoryBytes();
#else
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<std::int64_t>(heap.uordblks + heap.hblkhd);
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
  // A throw costs a guest more than time: on Windows the runtime takes a thread-local index for it.
  if (allocations->thrown != 0) {
    ADD_FAILURE() << "the module's normal path threw " << allocations->thrown << " exceptions";
    sound = false;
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
  std::int64_t peakModuleBytes = 0;
  // The first session settles the host's and the runtime's caches.
  ASSERT_TRUE(soakSession(kCyclesPerSession, peakModuleBytes));
  const std::int64_t memoryAtStart = processMemoryBytes();
  ASSERT_GT(memoryAtStart, 0);
  long done = 0, sessions = 0;
  while (done < cycles) {
    const long session = std::min(kCyclesPerSession, cycles - done);
    ASSERT_TRUE(soakSession(session, peakModuleBytes)) << "after " << done << " cycles";
    done += session;
    ++sessions;
  }
  const std::int64_t memoryAtEnd = processMemoryBytes();
  std::cout << "[          ] " << done << " cycles in " << sessions << " sessions: process memory " << memoryAtStart
            << " bytes at the start, " << memoryAtEnd << " at the end; the module held at most "
            << peakModuleBytes << " bytes, and after each cycle what it held before\n";
#ifndef VX_SANITIZED
  EXPECT_LE(memoryAtEnd - memoryAtStart, kMemoryGrowthAllowed);
#endif
}

// The first thread-local slot the process would hand out now: TlsAlloc's index on Windows, the key of
// pthread_key_create elsewhere, each given back at once. A module that keeps a slot past its unload moves it.
std::uint64_t firstFreeThreadSlot() {
#ifdef _WIN32
  const DWORD index = TlsAlloc();
  if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
  return index;
#else
  pthread_key_t key{};
  if (pthread_key_create(&key, nullptr) != 0) return ~std::uint64_t{0};
  pthread_key_delete(key);
  return key;
#endif
}

// A module file the loads soak, and what each load does with it.
struct LoadCase {
  const char *name;
  const char *moduleFile;
  bool createFails; // the create's first allocation fails: the module meets an exception and catches it
};
const LoadCase kLoadCases[] = {
    {"shipped module file, create, evaluate, destroy", VX_MODULE_FILE, false},
    {"test-only module file, the create's allocation failing", VX_FAILING_ALLOCATION_MODULE_FILE, true},
};

// Failures name the case rather than its bytes.
void PrintTo(const LoadCase &load, std::ostream *out) { *out << load.name; }

// One load as a host's plug-in scan or a scene change makes it: open, activate, create, evaluate, destroy,
// unload, and the host's balance checks. False after the first failure.
bool loadCycle(const LoadCase &load, long cycle) {
  HostSession session(false);
  if (!session.open(load.moduleFile)) {
    ADD_FAILURE() << load.name << ", load " << cycle << ": " << session.error();
    return false;
  }
  bool sound = session.activateHandler() == kHostActivateOk;
  if (load.createFails) {
    ModuleAllocations *allocations = moduleAllocations(load.moduleFile);
    sound = sound && allocations;
    if (sound) allocations->failAt = allocations->made + 1;
    // The module meets the failure as an exception (thrown and caught inside it) and turns it into a text.
    sound = sound && session.create() == nullptr && session.createError() != nullptr &&
            allocations->failed == 1 && allocations->thrown >= 1;
  } else if (sound) {
    HostInstance fog = session.create();
    sound = fog && session.newTime(fog, 0, 0.0) == nullptr;
    if (sound) {
      const HostSession::Evaluation got = session.evaluate(fog, HostSession::Ray{0.5, 0.6, 0.0, 5.0});
      sound = got.samples == 1 && got.sample.opticalDepth[0] > 0.0;
    }
    if (fog) session.destroy(fog);
  }
  session.unload();
  if (!sound) ADD_FAILURE() << load.name << ", load " << cycle << ": a step did not do what it should";
  for (const std::string &violation : session.host().takeViolations()) {
    ADD_FAILURE() << load.name << ", load " << cycle << ": host contract: " << violation;
    sound = false;
  }
  return sound;
}

// Hosts load and unload a plug-in many times in one process. Every load must give back all it took: the
// thread-local slots and the memory, with no allowance per load. The first cycles settle the stand-in
// host's own thread-local storage and caches; after them nothing may move.
class LoadSoak : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadSoak, GivesBackThreadSlotsAndMemory) {
  const LoadCase &load = GetParam();
  const long cycles = loadCycles();
  ASSERT_GT(cycles, kLoadWarmUpCycles);
  for (long cycle = 0; cycle < kLoadWarmUpCycles; ++cycle) ASSERT_TRUE(loadCycle(load, cycle));
  const std::uint64_t slotBefore = firstFreeThreadSlot();
  const std::int64_t memoryAfterWarmUp = loadSoakMemoryBytes();
  ASSERT_GT(memoryAfterWarmUp, 0);
  std::uint64_t slotAfter = slotBefore;
  long done = kLoadWarmUpCycles;
  for (; done < cycles && slotAfter == slotBefore; ++done) {
    ASSERT_TRUE(loadCycle(load, done));
    // Every so often rather than every load: a slot kept per load shows within the first of them.
    if (done % 64 == 0 || done + 1 == cycles) slotAfter = firstFreeThreadSlot();
  }
  const std::int64_t memoryAtEnd = loadSoakMemoryBytes();
  std::cout << "[          ] " << load.name << ": " << done << " loads; first free thread-local slot " << slotBefore
            << " after the warm-up, " << slotAfter << " at the end; process memory " << memoryAfterWarmUp
            << " bytes after the warm-up, " << memoryAtEnd << " at the end\n";
  EXPECT_EQ(slotAfter, slotBefore) << "the module keeps a thread-local slot past its unload, after " << done
                                   << " loads";
#ifndef VX_SANITIZED
  EXPECT_LE(memoryAtEnd - memoryAfterWarmUp, kLoadMemoryNoise);
#endif
}

INSTANTIATE_TEST_SUITE_P(Soak, LoadSoak, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase> &info) {
                           return info.param.createFails ? "CreateFailing" : "Shipped";
                         });

} // namespace
