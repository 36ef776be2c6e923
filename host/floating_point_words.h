#pragma once
// The words of the calling thread's floating-point state that a module must leave as it found them: on
// x86 the x87 control word (precision, rounding, exception masks) and the control bits of MXCSR (the same
// for SSE, and flush-to-zero and denormals-are-zero). A host sets them for its own arithmetic; a module
// that changes them changes the host's results after it returns. MXCSR's low six bits are flags that
// arithmetic raises, no state a module sets, and are left out. Elsewhere there is nothing to compare.

#include <cstdint>

struct FloatingPointWords {
  static constexpr std::uint32_t kMxcsrControlBits = 0xFFC0;

  std::uint16_t x87ControlWord = 0;
  std::uint32_t mxcsr = 0; // its control bits

  static FloatingPointWords ofThisThread() noexcept {
    FloatingPointWords words;
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fnstcw %0" : "=m"(words.x87ControlWord));
    __asm__ volatile("stmxcsr %0" : "=m"(words.mxcsr));
    words.mxcsr &= kMxcsrControlBits;
#endif
    return words;
  }
  void restoreOnThisThread() const noexcept {
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fldcw %0" : : "m"(x87ControlWord));
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
  }
};
