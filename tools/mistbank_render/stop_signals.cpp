#include "tools/mistbank_render/stop_signals.h"

#include <csignal>

namespace {

std::atomic<bool> stopping{false};
std::atomic<int> stoppedBy{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may touch only lock-free atomics");

struct StopSignal {
  int number;
  const char *reason;
  const char *name; // as --help names it
};

// In the order of their numbers.
constexpr StopSignal kStopSignals[] = {
#ifndef _WIN32
    {SIGHUP, "hung up", "SIGHUP"},
#endif
    {SIGINT, "interrupted", "Ctrl-C"},
#ifndef _WIN32
    {SIGQUIT, "quit", "SIGQUIT"},
    {SIGALRM, "alarm", "SIGALRM"},
#endif
    {SIGTERM, "terminated", "SIGTERM"},
};

extern "C" void onStopSignal(int signal) {
  int none = 0;
  stoppedBy.compare_exchange_strong(none, signal); // the first signal names the stop
  stopping.store(true);
}

} // namespace

#ifdef _WIN32
void catchStopSignals() {
  for (const StopSignal &stop : kStopSignals) std::signal(stop.number, onStopSignal);
}
#else
void catchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0; // no SA_RESTART: a signal ends the wait of a blocked write or open
  for (const StopSignal &stop : kStopSignals) sigaction(stop.number, &action, nullptr);
  // A closed standard output fails the write with EPIPE, which is reported, instead of ending the program
  // without a word.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}
#endif

const std::atomic<bool> &stopRequested() { return stopping; }

int stopExitCode() { return 128 + (stoppedBy.load() ? stoppedBy.load() : SIGINT); }

const char *stopReason() {
  for (const StopSignal &stop : kStopSignals)
    if (stop.number == stoppedBy.load()) return stop.reason;
  return "interrupted";
}

std::string stopExitCodesText() {
  std::string text;
  for (const StopSignal &stop : kStopSignals)
    text += (text.empty() ? "" : ", ") + std::to_string(128 + stop.number) + " " + stop.reason + " (" + stop.name + ")";
  return text;
}
