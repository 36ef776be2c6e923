#include "tests/thread_start_gate.h"

#include <cstdio>
#include <cstdlib>

#include <windows.h>
#include <tlhelp32.h>

namespace {

// Threads that run, by id; 0 marks a free slot. A thread missing here for want of a slot is counted as
// not running, which only makes the exit wait longer.
constexpr int kSlots = 1024;
DWORD running[kSlots];
SRWLOCK runningLock = SRWLOCK_INIT;

void markRunning(DWORD thread, bool runs) {
  AcquireSRWLockExclusive(&runningLock);
  for (DWORD &slot : running) {
    if (slot == (runs ? 0 : thread)) {
      slot = runs ? thread : 0;
      break;
    }
  }
  ReleaseSRWLockExclusive(&runningLock);
}

bool isRunning(DWORD thread) {
  AcquireSRWLockShared(&runningLock);
  bool found = false;
  for (DWORD slot : running) found = found || slot == thread;
  ReleaseSRWLockShared(&runningLock);
  return found;
}

// The loader calls it on each thread as it starts (the main thread: as the program starts) and ends.
void NTAPI onThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH) markRunning(GetCurrentThreadId(), true);
  else if (reason == DLL_THREAD_DETACH) markRunning(GetCurrentThreadId(), false);
}

} // namespace

// The loader calls the functions listed between the C runtime's .CRT$XLA and .CRT$XLZ.
extern "C" __attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK vx_thread_start_gate = onThreadEvent;

int threadsStartingOrEnding() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD process = GetCurrentProcessId(), self = GetCurrentThreadId();
  int count = 0;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process && entry.th32ThreadID != self && !isRunning(entry.th32ThreadID))
      ++count;
  }
  CloseHandle(snapshot);
  return count;
}

bool waitForThreadStartsAndEnds(unsigned limitMilliseconds) {
  const ULONGLONG end = GetTickCount64() + limitMilliseconds;
  for (;;) {
    const int pending = threadsStartingOrEnding();
    if (pending == 0) return true;
    if (pending < 0 || GetTickCount64() >= end) return false;
    Sleep(1);
  }
}

namespace {

// Long enough for a thread to start on a machine loaded many times over; a thread created suspended and
// never resumed holds the exit this long.
constexpr unsigned kExitWaitMilliseconds = 20000;

void waitAtExit() {
  if (!waitForThreadStartsAndEnds(kExitWaitMilliseconds))
    std::fprintf(stderr, "vx_tests: %d thread(s) still starting or ending %u ms after the end; exiting anyway\n",
                 threadsStartingOrEnding(), kExitWaitMilliseconds);
}

// Registered before main: exit runs it after the handlers registered later, the static objects'
// destructors among them, and before the system ends the process.
const bool waitsAtExit = std::atexit(waitAtExit) == 0;

} // namespace
