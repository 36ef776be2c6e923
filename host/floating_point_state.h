#pragma once
// The floating-point state of the calling thread that a module must leave as it found it: on x86 the x87
// control word (precision, rounding, exception masks) and MXCSR (the same for SSE, and flush-to-zero and
// denormals-are-zero). A host sets them for its own arithmetic; a module that changes them changes the
// host's results after it returns. Elsewhere there is nothing to compare.

#include <cstdint>

struct FloatingPointState {
  std::uint16_t x87ControlWord = 0;
  std::uint32_t mxcsr = 0;

  static FloatingPointState ofThisThread() noexcept {
    FloatingPointState state;
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fnstcw %0" : "=m"(state.x87ControlWord));
    __asm__ volatile("stmxcsr %0" : "=m"(state.mxcsr));
#endif
    return state;
  }
  void restoreOnThisThread() const noexcept {
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fldcw %0" : : "m"(x87ControlWord));
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
  }
};
