#pragma once
// Turns a trap of the x87 unit into a count the test can check. A host that unmasks x87 exceptions takes
// an exception raised in a module as a crash; while a FloatingPointTrapCounter lives, such a trap on any
// thread is counted instead, and the trapping instruction resumes with every exception masked and the
// status word cleared, so that the test goes on and names the case. Elsewhere than 32-bit and 64-bit x86
// nothing traps and nothing is counted.

#include <atomic>

class FloatingPointTrapCounter {
public:
  FloatingPointTrapCounter();
  ~FloatingPointTrapCounter();
  FloatingPointTrapCounter(const FloatingPointTrapCounter &) = delete;
  FloatingPointTrapCounter &operator=(const FloatingPointTrapCounter &) = delete;

  // Traps since the last call.
  int take() { return traps_.exchange(0); }

private:
  static std::atomic<int> traps_;
  [[maybe_unused]] void *handler_ = nullptr; // the system's handle of the handler, where it has one
};
