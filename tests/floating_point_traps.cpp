#include "tests/floating_point_traps.h"

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <ucontext.h>
#endif

std::atomic<int> FloatingPointTrapCounter::traps_{0};

namespace {

constexpr std::uint16_t kAllX87ExceptionsMasked = 0x3F;
// The status word's exception flags, stack fault and error summary: what makes the next x87
// instruction trap.
constexpr std::uint16_t kX87PendingBits = 0xFF;

// A handler that keeps masking but sees the same trap again would spin for ever: past this many traps it
// lets the next one end the process, as it would in a host.
constexpr int kMaxTraps = 1000;

} // namespace

#if defined(_WIN32)

namespace {
std::atomic<int> *countedTraps = nullptr;

LONG CALLBACK countX87Trap(EXCEPTION_POINTERS *info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  // The seven codes of x87 exceptions, from a denormal operand to underflow.
  if (code < EXCEPTION_FLT_DENORMAL_OPERAND || code > EXCEPTION_FLT_UNDERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  if (countedTraps->fetch_add(1) >= kMaxTraps) return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT &context = *info->ContextRecord;
  // Both images of the x87 state: the system restores one or the other.
  context.FloatSave.ControlWord |= kAllX87ExceptionsMasked;
  context.FloatSave.StatusWord &= ~DWORD(kX87PendingBits);
  // ExtendedRegisters is an FXSAVE image: the control word at byte 0, the status word at byte 2.
  std::uint16_t words[2];
  std::memcpy(words, context.ExtendedRegisters, sizeof words);
  words[0] |= kAllX87ExceptionsMasked;
  words[1] &= ~kX87PendingBits;
  std::memcpy(context.ExtendedRegisters, words, sizeof words);
  return EXCEPTION_CONTINUE_EXECUTION;
}
} // namespace

FloatingPointTrapCounter::FloatingPointTrapCounter() {
  countedTraps = &traps_;
  handler_ = AddVectoredExceptionHandler(1, countX87Trap);
}
FloatingPointTrapCounter::~FloatingPointTrapCounter() { RemoveVectoredExceptionHandler(handler_); }

#elif defined(__i386__) || defined(__x86_64__)

namespace {
std::atomic<int> *countedTraps = nullptr;
struct sigaction previousAction;

void countX87Trap(int, siginfo_t *, void *contextPointer) {
  if (countedTraps->fetch_add(1) >= kMaxTraps) {
    sigaction(SIGFPE, &previousAction, nullptr);
    return;
  }
  auto &context = *static_cast<ucontext_t *>(contextPointer);
  // The state the kernel restores on return from the handler.
#if defined(__i386__)
  context.uc_mcontext.fpregs->cw |= kAllX87ExceptionsMasked;
  context.uc_mcontext.fpregs->sw &= ~static_cast<unsigned long>(kX87PendingBits);
#else
  context.uc_mcontext.fpregs->cwd |= kAllX87ExceptionsMasked;
  context.uc_mcontext.fpregs->swd &= ~kX87PendingBits;
#endif
}
} // namespace

FloatingPointTrapCounter::FloatingPointTrapCounter() {
  countedTraps = &traps_;
  struct sigaction action = {};
  action.sa_sigaction = countX87Trap;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, &previousAction);
}
FloatingPointTrapCounter::~FloatingPointTrapCounter() { sigaction(SIGFPE, &previousAction, nullptr); }

#else

FloatingPointTrapCounter::FloatingPointTrapCounter() {}
FloatingPointTrapCounter::~FloatingPointTrapCounter() {}

#endif
