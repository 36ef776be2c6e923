#include "tools/mistbank_render/stop_signals.h"

#include <csignal>

namespace {

std::atomic<bool> stopping{false};
std::atomic<int> stoppedBy{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may touch only lock-free atomics");

extern "C" void onStopSignal(int signal) {
  int none = 0;
  stoppedBy.compare_exchange_strong(none, signal); // the first signal names the stop
  stopping.store(true);
}

} // namespace

void catchStopSignals() {
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
}

const std::atomic<bool> &stopRequested() { return stopping; }

int stopExitCode() { return 128 + (stoppedBy.load() ? stoppedBy.load() : SIGINT); }

const char *stopReason() { return stoppedBy.load() == SIGTERM ? "terminated" : "interrupted"; }
